#pragma once
// Object names in a 3DS file are 8-bit bytes with no stated encoding; files
// from DOS-era 3D Studio use code page 437. As text for a terminal or a glTF
// document (which must be UTF-8) every byte is taken as its code page 437
// character, so printable ASCII names stay as they are and no byte of a file
// reaches a terminal as a control code.
#include <string>

std::string NameText(const std::string& bytes);
