#include "LineStore.h"

#include <algorithm>
#include <cassert>

namespace tressik {

namespace {

bool FitsOneByte(std::u16string_view line) {
  return std::all_of(line.begin(), line.end(), [](char16_t unit) { return unit < 0x100; });
}

std::string Narrowed(std::u16string_view line) {
  std::string bytes(line.size(), '\0');
  std::transform(line.begin(), line.end(), bytes.begin(),
                 [](char16_t unit) { return static_cast<char>(unit); });
  return bytes;
}

std::u16string Widened(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
  return text;
}

}  // namespace

std::u16string TLineStore::Line(std::size_t i) const {
  return Part(i, 0, std::u16string::npos);
}

std::u16string TLineStore::Part(std::size_t i, std::size_t from, std::size_t count) const {
  assert(i < Count());
  assert(from <= FEnds[i] - StartOf(i));  // a start beyond the line would read the next one
  const std::size_t start = StartOf(i) + from;
  const std::size_t length = std::min(count, FEnds[i] - start);
  if (FNarrow) return Widened(std::string_view(FNarrowText).substr(start, length));
  return FWideText.substr(start, length);
}

std::size_t TLineStore::Find(std::size_t i, char16_t unit) const {
  assert(i < Count());
  const std::size_t start = StartOf(i);
  const std::size_t length = FEnds[i] - start;
  std::size_t at = std::u16string::npos;
  if (FNarrow) {
    if (unit < 0x100) {
      at = std::string_view(FNarrowText).substr(start, length).find(static_cast<char>(unit));
    }
  } else {
    at = std::u16string_view(FWideText).substr(start, length).find(unit);
  }
  return at == std::string_view::npos ? std::u16string::npos : at;
}

void TLineStore::Reserve(std::size_t lines, std::size_t units) {
  FEnds.reserve(lines);
  if (FNarrow) {
    FNarrowText.reserve(units);
  } else {
    FWideText.reserve(units);
  }
}

void TLineStore::Admit(std::u16string_view line) {
  if (!FNarrow || FitsOneByte(line)) return;
  // The room asked for carries over; the narrow text goes.
  FWideText.reserve(FNarrowText.capacity());
  FWideText.resize(FNarrowText.size());
  std::transform(FNarrowText.begin(), FNarrowText.end(), FWideText.begin(),
                 [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
  std::string().swap(FNarrowText);
  FNarrow = false;
}

void TLineStore::Add(std::u16string_view line) {
  Admit(line);
  if (FNarrow) {
    FNarrowText += Narrowed(line);
    FEnds.push_back(FNarrowText.size());
  } else {
    FWideText.append(line);
    FEnds.push_back(FWideText.size());
  }
}

void TLineStore::AddLatin1(std::string_view line) {
  if (!FNarrow) return Add(Widened(line));
  FNarrowText.append(line);
  FEnds.push_back(FNarrowText.size());
}

void TLineStore::AddAll(const TLineStore& other) {
  // Copied first: appending a store to itself must not read lines while they move.
  const TLineStore copy = other;
  FEnds.reserve(FEnds.size() + copy.Count());
  for (std::size_t i = 0; i < copy.Count(); ++i) Add(copy.Line(i));
}

void TLineStore::Replace(std::size_t i, std::u16string_view line) {
  assert(i < Count());
  Admit(line);
  const std::size_t start = StartOf(i);
  const std::size_t length = FEnds[i] - start;
  if (FNarrow) {
    FNarrowText.replace(start, length, Narrowed(line));
  } else {
    FWideText.replace(start, length, line);
  }
  for (std::size_t k = i; k < FEnds.size(); ++k) FEnds[k] = FEnds[k] - length + line.size();
}

void TLineStore::Erase(std::size_t i) {
  assert(i < Count());
  const std::size_t start = StartOf(i);
  const std::size_t length = FEnds[i] - start;
  if (FNarrow) {
    FNarrowText.erase(start, length);
  } else {
    FWideText.erase(start, length);
  }
  FEnds.erase(FEnds.begin() + static_cast<std::ptrdiff_t>(i));
  for (std::size_t k = i; k < FEnds.size(); ++k) FEnds[k] -= length;
}

}  // namespace tressik
