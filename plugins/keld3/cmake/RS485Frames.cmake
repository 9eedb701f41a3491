# The RS485 bus-mode frames of data/keld/rs485_switch.xml as a header
# (RS485Frames.h) that the plug-in and the module simulator both include:
# two <frame> elements of eight hexadecimal bytes each.
function(keld_rs485_frames source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
  string(REGEX MATCHALL "<frame>[^<]*</frame>" frames "${text}")
  list(LENGTH frames count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "${source}: ${count} frames, two expected")
  endif()
  set(rows "")
  foreach(frame IN LISTS frames)
    string(REGEX REPLACE "</?frame>" "" bytes "${frame}")
    string(STRIP "${bytes}" bytes)
    string(REGEX REPLACE "[ \t\r\n]+" ";" bytes "${bytes}")
    list(LENGTH bytes n)
    if(NOT n EQUAL 8)
      message(FATAL_ERROR "${source}: a frame of ${n} bytes, eight expected")
    endif()
    set(row "")
    foreach(byte IN LISTS bytes)
      if(NOT byte MATCHES "^[0-9A-Fa-f][0-9A-Fa-f]$")
        message(FATAL_ERROR "${source}: \"${byte}\" is not a hexadecimal byte")
      endif()
      string(APPEND row "0x${byte}, ")
    endforeach()
    string(APPEND rows "    {{${row}}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "#pragma once
// Generated from data/keld/rs485_switch.xml: the two frames that switch a
// module's bus to RS485, sent one after the other.

#include <array>
#include <cstdint>

namespace keld {

inline constexpr std::array<std::array<uint8_t, 8>, 2> kRS485FrameData = {{
${rows}}};

}  // namespace keld
" @ONLY)
endfunction()
