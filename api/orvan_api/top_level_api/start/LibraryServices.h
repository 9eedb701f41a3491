#pragma once
// The services the lower layers reach through hooks they own (the board
// layer's property pipeline, "__API" builder, EEPROM image manager, service
// injector, acquisition stopper and slot reader; the device layer's
// simulation back end), installed in one step.

// Installs every hook once; later calls do nothing, so a test that put a
// table of its own in place keeps it. Called when the shared library is
// loaded and when the library starts (InternalDriverInit); a program that
// links the library's archive calls it when it starts.
void InstallLibraryServices();
