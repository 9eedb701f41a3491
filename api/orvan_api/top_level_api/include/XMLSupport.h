#pragma once
// Loading XML files into shared documents.

#include <pugixml.hpp>

#include <memory>
#include <string>

// The file parsed with the default options into a new document; empty (with
// "Error Loading XML: " and the parser's description in the developer log)
// when the name is empty, the file is missing or does not parse.
std::shared_ptr<pugi::xml_document> OpenXML(const std::string& path);
