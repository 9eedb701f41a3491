#pragma once
// The services the lower layers reach through hooks they own (the board
// layer's property pipeline, "__API" builder, EEPROM image manager, service
// injector, acquisition stopper and slot reader; the device layer's
// simulation back end; the nested calls of the top layer's subsystems),
// installed in one step. It sits at the head of the top layer, beside the
// string calls it installs, so that it sees every folder it fills from.

// Installs every hook once; later calls do nothing, so a test that put a
// table of its own in place keeps it. Called when the shared library is
// loaded; a program that links the library's archive calls it when it
// starts (ArchiveStart.cpp). Both run before any export can.
void InstallLibraryServices();
