#pragma once
// The two files a glTF document can be: a binary .glb (the JSON chunk and
// the buffer's chunk in one container) or a .gltf text whose one buffer is
// embedded as a base64 data URI.
#include <cstdint>
#include <string>
#include <vector>

// The container: the 12-byte header, the JSON chunk padded with spaces and
// the BIN chunk padded with zero bytes, each to a multiple of 4. The JSON
// text must leave buffer 0 without a "uri".
std::vector<uint8_t> GlbBytes(const std::string& json, const std::vector<uint8_t>& binary);

// "data:application/octet-stream;base64," and the bytes in base64 with
// padding.
std::string BufferDataUri(const std::vector<uint8_t>& binary);

// The bytes in base64 (RFC 4648's alphabet) with padding.
std::string Base64Text(const std::vector<uint8_t>& binary);
