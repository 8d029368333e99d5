// Record bytes and texts shown on a terminal or in a message line: decoded
// to UTF-8, with every character that would move the cursor, clear the
// screen or break a line written as \xHH instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo {

// The character that a Windows-1252 byte stands for: ASCII as it is, 0x80..0x9F by the
// Windows-1252 table (its five unassigned bytes 0x81 0x8D 0x8F 0x90 0x9D as the control
// characters of the same number, as Windows maps them), 0xA0..0xFF as Latin-1.
char32_t Windows1252CodePoint(unsigned char byte);

// Bytes as UTF-8, each byte decoded as above.
std::string Windows1252ToUtf8(std::string_view bytes);

// Record bytes made safe for a terminal or a message line: decoded from Windows-1252 to
// UTF-8, except that control bytes (0x00-0x1F, 0x7F) and the five bytes Windows-1252 leaves
// undefined are written as \xHH (two upper-case hex digits).
std::string DisplayText(std::string_view bytes);

// The length of the well-formed UTF-8 sequence at the start of text, and its code point in
// *c; 0 when text is empty or its first byte starts no well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF or a sequence cut
// short).
std::size_t DecodeUtf8(std::string_view text, char32_t* c);

// Text that is already UTF-8 (a decoded field, a path): C0 controls, DEL and C1 controls
// (U+0080-U+009F) written as \xHH of their code point; bytes that are not valid UTF-8 as \xHH
// of the byte; everything else as it stands.
std::string EscapeControls(std::string_view utf8);

// The columns that UTF-8 text takes on a terminal, the same in every
// locale: two for a wide or fullwidth character (CJK ideographs, kana,
// Hangul, fullwidth forms, emoji), none for a combining mark or a
// zero-width character, one for any other character and for each byte
// that starts no well-formed sequence.
std::size_t DisplayColumns(std::string_view utf8);

// The longest end of UTF-8 text that takes at most columns columns; it
// never starts inside a character, nor with a mark that belongs to the
// character before it.
std::string_view DisplayTail(std::string_view utf8, std::size_t columns);

}  // namespace zelvo
