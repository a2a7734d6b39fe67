#pragma once
// Loads XML documents (object descriptions) through the game's data files, so that they may come from the disk
// or from a pack archive like every other data file.

#include <cstddef>
#include <string>
#include <tinyxml.h>

/// Larger files are refused before parsing.
constexpr size_t kXmlMaxBytes = 4 * 1024 * 1024;
/// Elements nested deeper are refused before parsing: the parser descends one call per element.
constexpr int kXmlMaxDepth = 256;

/// Empties `document`, names it after the file and parses the file into it. False when the file does not open
/// (the document's error is the parser's open error), is empty (no error), is refused for its size or depth
/// (a generic error), or does not parse (the parser's error). Every failure but the empty file is logged.
bool LoadXmlDocument(TiXmlDocument& document, const std::string& fileName,
                     TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

/// How deep elements nest in an XML text as the parser will walk it; a scan that builds nothing.
int XmlNestingDepth(const char* text, size_t length);
