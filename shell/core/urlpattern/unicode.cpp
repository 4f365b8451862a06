#include "urlpattern/unicode.hpp"

#include <glib.h>

namespace shell::urlpattern {

namespace {

// Unicode's Other_ID_Start and Other_ID_Continue (PropList.txt): code points that belong to
// ID_Start / ID_Continue although their general category does not say so.
bool is_other_id_start(char32_t c) {
  return c == 0x1885 || c == 0x1886 || c == 0x2118 || c == 0x212E || c == 0x309B || c == 0x309C;
}
bool is_other_id_continue(char32_t c) {
  return c == 0x00B7 || c == 0x0387 || (c >= 0x1369 && c <= 0x1371) || c == 0x19DA || c == 0x30FB ||
         c == 0xFF65;
}

}  // namespace

// ID_Start and ID_Continue by general category (GLib's Unicode tables) plus the Other_ ones.
bool is_identifier_start(char32_t c) {
  if (c == '$' || c == '_') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (is_other_id_start(c)) return true;
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_LETTER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_identifier_part(char32_t c) {
  if (c == 0x200C || c == 0x200D) return true;  // ZWNJ, ZWJ
  if (c < 0x80) return is_identifier_start(c) || (c >= '0' && c <= '9');
  if (is_identifier_start(c) || is_other_id_continue(c)) return true;
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_CONNECT_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

}  // namespace shell::urlpattern
