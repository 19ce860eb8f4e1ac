// Splitting a text into tokens at separator characters.
#pragma once

#include <memory>
#include <vector>

#include "util/pelmo_string.h"

// The tokens of a split, owned by the array.
using PelmoTokenArray = std::vector<std::unique_ptr<PelmoToken>>;

// Splits text at the characters of separators. The separators at the very start go into
// leading; every token keeps the run of separators that followed it. With limit other than
// -1 the split stops once tokens holds limit entries. Tokens are appended to tokens.
void Tokenize(const CString& text, LPCTSTR separators, int limit, PelmoTokenArray& tokens,
              CString& leading);

// The index-th (1-based) token of text, or an empty string.
PelmoString GetToken(const PelmoString& text, int index, LPCTSTR separators);
