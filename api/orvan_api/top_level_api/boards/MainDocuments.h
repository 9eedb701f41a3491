#pragma once
// The listing indexes and the enclosure listing that the library's start
// builds and its main object holds (start/), read here by the listing items.
// The start installs the reader of its main object when the library's
// services are installed (InstallLibraryServices); before that, and while no
// main object exists, the reader answers null, as before the start.

#include "XMLSupport.h"

struct MainDocuments {
    xpugi::shared_document baseEEPromDefaultIndex;
    xpugi::shared_document conEEPromDefaultIndex;
    xpugi::shared_document key2NameIndex;
    xpugi::shared_document enclosureKey2NameIndex;
    xpugi::shared_document enclosureListing;
};

// The main object's documents, or null while there is none.
using MainDocumentsReader = const MainDocuments* (*)();
// The first call holds, later ones do nothing.
void InstallMainDocumentsReader(MainDocumentsReader reader);
const MainDocuments* CurrentMainDocuments();
