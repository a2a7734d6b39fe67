#pragma once
// Loads XML documents (object descriptions) through the game's data files, so that they may come from the disk
// or from a pack archive like every other data file.

#include <cstddef>
#include <string>
#include <tinyxml.h>

/// Elements nested deeper are refused before parsing: the parser descends one call per element.
constexpr int kXmlMaxDepth = 256;
/// An element with more attributes is refused before parsing: the parser looks for each attribute's name among
/// those read before it, so their count squared is its work.
constexpr int kXmlMaxAttributes = 256;

/// Empties `document`, names it after the file and parses the file into it. False when the file does not open or
/// is larger than an XML description may be (the document's error is the parser's open error), is empty (no
/// error), is refused for its depth or attributes (a generic error), or does not parse (the parser's error). Every
/// failure but the empty file is logged.
bool LoadXmlDocument(TiXmlDocument& document, const std::string& fileName,
                     TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

/// How deep elements nest in an XML text as the parser will walk it; a scan that builds nothing. `mostAttributes`,
/// when given, gets the most attributes one start tag may hold.
int XmlNestingDepth(const char* text, size_t length, int* mostAttributes = nullptr);
