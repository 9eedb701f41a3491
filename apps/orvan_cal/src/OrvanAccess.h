#pragma once
// The calibration server's access to the device API: the library is loaded
// at run time through the device-API loader, started, and every board is
// brought into the state the calibration measurements expect (open, reset,
// 50 MHz asked, Slave mode, blocks of 10 ms, 300 blocks). The exports are
// wrapped in calls that take and return text.
//
// Every wrapper answers ERR_API_NOT_LOADED (2) when its export is not bound
// (library missing, incomplete, closed or a failed restart), so a caller
// that goes on after a failed start gets a code, never a crash.

#include <QObject>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A struct-string read through the loaded device API with the caller's text
// as the read's input, into a buffer that only grows; a value that does not
// fit is read again with the length the library reports (at most four
// length queries, so a length that keeps under-reporting cannot spin). The
// caller's text takes the value when the result is 0 or a warning and keeps
// its content on an error. Reads of one reader are serialised by its lock.
class StructStringReader {
public:
    int read(const std::string& target, const std::string& item, std::string& text);
    // The same with the reader's lock already held by the caller.
    int readLocked(const std::string& target, const std::string& item, std::string& text);

    std::mutex mutex;

private:
    std::vector<char> m_buffer;
};

// A board's identity; a field is written only when its read succeeds.
struct BOARD_DATA {
    std::string BoardName;
    std::string SerialNumber;
    std::string SlotNumber;
    std::string ConSerialNumber;
    std::string ChassisName;
    std::string ChassisNumber;
};

class OrvanAccess : public QObject {
    Q_OBJECT

public:
    explicit OrvanAccess(QObject* parent = nullptr);
    ~OrvanAccess() override;

    // Loads and starts the device API and sets up every board. -1 when the
    // library cannot be loaded, else 0.
    int initSystem(bool verbose);
    // Closes every board, unloads, and starts again with initSystem(false).
    int restartSystem();
    // Closes every board and unloads the library.
    void closeSystem();

    Q_INVOKABLE int getBoardCount();
    Q_INVOKABLE int getBoardData(BOARD_DATA* BrdData, int BoardId);
    Q_INVOKABLE int getAPIVersion(std::string& Version);
    Q_INVOKABLE int getDriverVersion(std::string& Version);

    Q_INVOKABLE int setParam_i32(uint32_t board, uint32_t cmd_id, int32_t val);
    Q_INVOKABLE int getParam_i32(uint32_t board, uint32_t cmd_id, int32_t& val);
    Q_INVOKABLE int setParam_i64(uint32_t board, uint32_t cmd_id, int64_t val);
    Q_INVOKABLE int getParam_i64(uint32_t board, uint32_t cmd_id, int64_t& val);

    Q_INVOKABLE int setParamStruct_Str(std::string tgt, std::string cmd, std::string str);
    // The caller's text is the read's input; it receives the value when the
    // result is 0 or a warning and keeps its content on an error.
    Q_INVOKABLE int getParamStruct_Str(std::string tgt, std::string cmd, std::string& str);
    Q_INVOKABLE int getParamStruct_StrLen(std::string tgt, std::string cmd, uint32_t& len);
    Q_INVOKABLE int setParamXML_Str(std::string tgt, std::string cmd, std::string str);
    Q_INVOKABLE int getParamXML_Str(std::string tgt, std::string cmd, std::string& str);
    Q_INVOKABLE int getParamXML_StrLen(std::string tgt, std::string cmd, uint32_t& len);

    // Board targets: "BoardID<n>", or "BoardID<n>/<target>" for a non-empty
    // target; channel targets append the channel number without separator.
    Q_INVOKABLE int getBoardString(uint32_t board, const char* target, const char* item, std::string& result);
    Q_INVOKABLE int getBoardString(uint32_t board, const char* target, const char* item, const char* input,
                                   std::string& result);
    Q_INVOKABLE int setBoardString(uint32_t board, const char* target, const char* item, const char* value);
    Q_INVOKABLE int getBoardStringXML(uint32_t board, const char* target, const char* item, std::string& result);
    Q_INVOKABLE int setBoardStringXML(uint32_t board, const char* target, const char* item, const char* value);
    Q_INVOKABLE int setChannelString(uint32_t board, const char* target, uint32_t channel, const char* item,
                                     std::string value);
    Q_INVOKABLE int getChannelString(uint32_t board, const char* target, uint32_t channel, const char* item,
                                     std::string& result);

    // The device API's text of a result code; "Api not loaded" without it.
    Q_INVOKABLE std::string toError(uint32_t err);

    static std::string boardTarget(uint32_t board, const char* target);
    static std::string channelTarget(uint32_t board, const char* target, uint32_t channel);

private:
    void setupBoard(int board);
    void logBoard(int board, bool last);
    void releaseLibrary();

    int m_boardCount = 0;
    // This object holds one user of the loaded library.
    bool m_holdsLibrary = false;
};
