/*
 * Joins texts under the length limit, dropping silently what does not fit.
 */
#include "app/text.h"

void AppendText(std::string& text, std::string_view more) {
  // The comparison keeps the unsigned subtraction from wrapping when text is already over the
  // limit.
  size_t room = text.size() < TextLimit ? TextLimit - text.size() : 0;
  text.append(more.substr(0, room));
}
