// Files named by URIs, as the language server and the SARIF log name them:
// file: URIs (RFC 8089) for absolute paths, and relative references for the
// others, by one rule for both. Every byte but a letter, a digit, "-._~" and
// the '/' between a path's parts is percent-encoded (RFC 3986), ':' too but
// a drive's own; on Windows a '\' is a '/'.
#pragma once

#include <string>
#include <string_view>

namespace vardeln {

// An absolute path's file: URI: file:///d/t.tbl, file:///C:/d/t.tbl.
std::string file_uri_of(std::string_view path);

// A file: URI's path, percent-decoded: /d/t.tbl, or C:/d/t.tbl where it
// names a drive (whose colon a client may have encoded); empty for a URI of
// another scheme, or of another host.
std::string path_of_file_uri(std::string_view uri);

// A path as a URI reference: a relative one encoded as it stands, an
// absolute one as its file: URI.
std::string uri_reference(std::string_view path);

}  // namespace vardeln
