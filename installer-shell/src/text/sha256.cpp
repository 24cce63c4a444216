/*
 * Hashes bytes fed in pieces with SHA-256, and reads checksum lists into digest and path pairs.
 * update compresses whole 64-byte blocks at once and keeps the remainder in pending_; hex pads
 * that remainder, sends it through update and prints the state. Because hex changes the state, an
 * object gives one digest and must not be fed afterwards. The list reader keeps no state between
 * calls and stops at the first bad line.
 */
#include "text/sha256.h"

#include <algorithm>
#include <set>

namespace installer {
namespace {

constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `bits` must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t rotate(std::uint32_t value, unsigned bits) { return (value >> bits) | (value << (32U - bits)); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Relative, with "/" separators, every part a real name.
bool is_listed_path(std::string_view path) {
  // Refusing ":" anywhere also keeps out drive letters such as "C:x", which have no leading slash.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find(':') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    // A trailing slash ends up here too: "a/" gives "a", then an empty part, and is refused like
    // "a//b".
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes exactly 64 bytes from `data` into state_; the caller guarantees they are there. The sums
// rely on unsigned wrap-around modulo 2^32.
void Sha256::block(const unsigned char* data) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Words are big-endian whatever the machine: bytes 01 02 03 04 give 0x01020304.
    w[i] = (std::uint32_t{data[4 * i]} << 24U) | (std::uint32_t{data[4 * i + 1]} << 16U) |
           (std::uint32_t{data[4 * i + 2]} << 8U) | std::uint32_t{data[4 * i + 3]};
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3U);
    const std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10U);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // These are copies, so state_ keeps the values from before the block for the addition at the
  // end.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h down to a; in the other order each value would be overwritten before
    // it was passed on.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < 8; ++i) state_[i] += add[i];
}

void Sha256::update(std::string_view bytes) {
  length_ += bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  if (pending_size_ > 0) {
    const std::size_t take = std::min(size, pending_.size() - pending_size_);
    std::copy(data, data + take, pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_));
    pending_size_ += take;
    data += take;
    size -= take;
    // The input is used up and the block is still not full. Going on would reach the last copy,
    // which writes from the start of pending_ and would destroy what waits there.
    if (pending_size_ < pending_.size()) return;
    block(pending_.data());
    pending_size_ = 0;
  }
  for (; size >= 64; data += 64, size -= 64) block(data);
  std::copy(data, data + size, pending_.begin());
  pending_size_ = size;
}

std::string Sha256::hex() {
  // Read before update(tail), which adds the padding to length_ as well.
  const std::uint64_t bits = length_ * 8;
  // Padding plus the 8 length bytes must end on a block boundary. With 3 bytes pending it is 53,
  // and 3 + 53 + 8 = 64; with 60 pending there is no room left, so it is 60, and 60 + 60 + 8 =
  // 128.
  const std::size_t padding = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  std::string tail(padding + 8, '\0');
  tail[0] = static_cast<char>(0x80);
  for (std::size_t i = 0; i < 8; ++i) tail[padding + i] = static_cast<char>((bits >> (56U - 8U * i)) & 0xFFU);
  update(tail);
  std::string text;
  for (const std::uint32_t word : state_) {
    for (int shift = 28; shift >= 0; shift -= 4)
      text += "0123456789abcdef"[(word >> static_cast<unsigned>(shift)) & 0xFU];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex();
}

std::expected<std::vector<ListedFile>, std::string> parse_file_list(std::string_view text) {
  std::vector<ListedFile> files;
  std::set<std::string> seen;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines are skipped, so the number matches what an editor shows.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string place = "строка " + std::to_string(number) + ": ";
    // 67 is 64 digits, two separators and at least one byte of path; testing the size first keeps
    // the indexing below in range.
    if (line.size() < 67 || !std::all_of(line.begin(), line.begin() + 64, is_hex) || line[64] != ' ' ||
        (line[65] != ' ' && line[65] != '*')) {
      return std::unexpected(place + "ожидается SHA-256 из 64 шестнадцатеричных цифр, два пробела и путь файла");
    }
    const std::string path(line.substr(66));
    if (!is_listed_path(path)) {
      std::string problem = place;
      problem += "путь «";
      problem += path;
      problem += "» должен вести внутрь папки translation, через «/»";
      return std::unexpected(problem);
    }
    // Paths are compared byte for byte, so "A.txt" and "a.txt" count as two files.
    if (!seen.insert(path).second) {
      std::string problem = place;
      problem += "файл «";
      problem += path;
      problem += "» указан второй раз";
      return std::unexpected(problem);
    }
    std::string digest(line.substr(0, 64));
    // Sha256::hex writes lower case, so the two can be compared as plain texts.
    for (char& c : digest) c = lower(c);
    files.push_back({std::move(digest), path});
  }
  return files;
}

}  // namespace installer
