// A small helper that lets the panel's script tests compare the page's QZP1 code with the
// engine's own: it writes and reads images with qze_preset_write / qze_preset_read, reads the
// plug-in's committed factory programs, and renders a patch for a measured listen.
//
//   fernhollow_qzp_probe write     lines "NAMEHEX v1 v2 ..." in, one image as hex (or 0) out
//   fernhollow_qzp_probe read      lines of image hex in, "CODE [NAMEHEX v1 v2 ...]" out
//   fernhollow_qzp_probe bank      "NAME<TAB>CODE<TAB>HEX" for each factory program, the image
//                                  written again from the patch the engine read
//   fernhollow_qzp_probe render NOTE VELOCITY MODWHEEL SECONDS
//                                  one image hex line in, the RMS of each 128-frame block out
//
// The values are the patch fields in image order without the name and the pad bytes.

#include "qze.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct FactoryProgram {
  const char* name;
  unsigned char image[508];
};

const FactoryProgram factoryPrograms[16] = {
#include "factory_programs.inc"
};

// A view of one patch member: at points into the patch, so a Field must not outlive it.
struct Field {
  void* at;
  std::size_t size;
  bool is_signed;
};

template <class T>
void add(std::vector<Field>& out, T& member) {
  // Size and signedness are taken from the member's type here, since the pointer loses them. put
  // and get treat each size other than 1 as two bytes, so members must be one or two bytes wide.
  out.push_back({&member, sizeof(T), std::is_signed_v<T>});
}

// Every field of the record except the name and the reserved bytes, in image order.
std::vector<Field> fields(qze_patch_t& p) {
  // This order is the text format: write_images consumes values in it and values() prints them in
  // it. A field added, dropped or moved here shifts each later number on the line, so whatever
  // reads or writes those lines must change with it.
  std::vector<Field> v;
  add(v, p.voice_mode);
  add(v, p.max_voices);
  add(v, p.bend_range);
  add(v, p.vel_sens);
  add(v, p.glide);
  add(v, p.master);
  for (auto& m : p.macro) add(v, m);
  for (auto& o : p.osc) {
    add(v, o.table);
    add(v, o.flags);
    add(v, o.semis);
    add(v, o.drift);
    add(v, o.fine);
    add(v, o.position);
    add(v, o.warp);
    add(v, o.amp);
    add(v, o.route);
  }
  add(v, p.noise.amp);
  add(v, p.noise.color);
  add(v, p.noise.route);
  for (auto& f : p.filt) {
    add(v, f.type);
    add(v, f.cutoff);
    add(v, f.res);
    add(v, f.drive);
    add(v, f.keytrack);
  }
  add(v, p.serpar);
  add(v, p.f1_mix);
  add(v, p.f2_mix);
  for (auto& e : p.env) {
    add(v, e.delay);
    add(v, e.attack);
    add(v, e.decay);
    add(v, e.sustain);
    add(v, e.release);
    add(v, e.flags);
    add(v, e.att_level);
    add(v, e.dec_level);
    add(v, e.sust_time);
  }
  for (auto& l : p.lfo) {
    add(v, l.wave);
    add(v, l.flags);
    add(v, l.rate);
    add(v, l.phase);
    add(v, l.sync_div);
    add(v, l.loop_start);
    add(v, l.loop_end);
    add(v, l.glide);
    // The shapes of all steps come first, then all levels; the two are not interleaved.
    for (auto& s : l.step_shape) add(v, s);
    for (auto& s : l.step_level) add(v, s);
  }
  for (auto& m : p.mod) {
    add(v, m.src);
    add(v, m.dst);
    add(v, m.amount);
  }
  auto& x = p.fx;
  add(v, x.fuzz_amount);
  add(v, x.fuzz_octave);
  add(v, x.fuzz_tone);
  add(v, x.fuzz_level);
  add(v, x.tape_drive);
  add(v, x.tape_tone);
  add(v, x.tape_level);
  add(v, x.tape_wow);
  add(v, x.ens_mode);
  add(v, x.fx_sync);
  add(v, x.ens_mix);
  add(v, x.ens_rate);
  add(v, x.ens_depth);
  add(v, x.bbd_mix);
  add(v, x.bbd_time);
  add(v, x.bbd_feedback);
  add(v, x.bbd_mod);
  add(v, x.bbd_tone);
  add(v, x.oil_mix);
  add(v, x.oil_time);
  add(v, x.oil_feedback);
  add(v, x.oil_warble);
  add(v, x.oil_smear);
  add(v, x.rev_type);
  add(v, x.rev_hold);
  add(v, x.rev_amount);
  auto& mo = p.modosc;
  add(v, mo.semis);
  add(v, mo.rm_osc);
  add(v, mo.pm_osc);
  add(v, mo.pos_osc);
  add(v, mo.ffm_filter);
  add(v, mo.rm);
  add(v, mo.pm);
  add(v, mo.pos);
  add(v, mo.ffm);
  return v;
}

void put(const Field& f, long long value) {
  if (f.size == 1) {
    // Only the low bits are kept, so -1 is stored as 255 and reads back as -1 from a signed field,
    // while 300 in one byte becomes 44.
    const auto b = static_cast<std::uint8_t>(value & 0xff);
    std::memcpy(f.at, &b, 1);
  } else {
    const auto h = static_cast<std::uint16_t>(value & 0xffff);
    std::memcpy(f.at, &h, 2);
  }
}

long long get(const Field& f) {
  if (f.size == 1) {
    std::uint8_t b;
    std::memcpy(&b, f.at, 1);
    // The cast restores the sign: byte 0xfe gives -2 for a signed field and 254 for an unsigned
    // one.
    return f.is_signed ? static_cast<std::int8_t>(b) : b;
  }
  std::uint16_t h;
  std::memcpy(&h, f.at, 2);
  return f.is_signed ? static_cast<std::int16_t>(h) : h;
}

// High digit first, so 0x3c gives "3c". A size of 0 gives an empty string, which bank() relies on.
std::string to_hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::vector<unsigned char> from_hex(const std::string& text) {
  std::vector<unsigned char> out;
  // Digits are taken in pairs, and a single one left at the end is ignored: "abc" gives the one
  // byte 0xab.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string values(qze_patch_t& p) {
  // The whole name array is written, zeros included, so even an empty name is a token and the
  // numbers keep their places. The result has the form write_images reads.
  std::string out = to_hex(reinterpret_cast<const unsigned char*>(p.name), sizeof p.name);
  for (const auto& f : fields(p)) out += ' ' + std::to_string(get(f));
  return out;
}

// Each input line gives exactly one output line, so the caller can match them by position.
int write_images() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    qze_patch_t patch;
    // Clearing the record gives the bytes that fields() leaves out, and the rest of a short name,
    // a fixed value.
    std::memset(&patch, 0, sizeof patch);
    const auto bytes = from_hex(name);
    // A name longer than the array is cut to its size.
    std::memcpy(patch.name, bytes.data(), std::min(bytes.size(), sizeof patch.name));
    for (const auto& f : fields(patch)) {
      // When the line runs out of numbers, v keeps its 0, so missing trailing fields are written
      // as zero.
      long long v = 0;
      in >> v;
      put(f, v);
    }
    unsigned char image[2048];
    const std::size_t n = qze_preset_write(&patch, image, sizeof image);
    // A lone "0" cannot be mistaken for an image, since hex text has an even number of digits.
    std::cout << (n == 0 ? std::string("0") : to_hex(image, n)) << '\n';
  }
  return 0;
}

int read_images() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto bytes = from_hex(line);
    qze_patch_t patch;
    std::memset(&patch, 0, sizeof patch);
    // Values follow only after code 0; for any other code the line holds the code alone, and the
    // loop goes on to the next image.
    const int code = qze_preset_read(&patch, bytes.data(), bytes.size());
    std::cout << code;
    if (code == 0) std::cout << ' ' << values(patch);
    std::cout << '\n';
  }
  return 0;
}

int bank() {
  for (const auto& program : factoryPrograms) {
    qze_patch_t patch;
    std::memset(&patch, 0, sizeof patch);
    const int code = qze_preset_read(&patch, program.image, sizeof program.image);
    unsigned char image[2048];
    // An image that does not read is not written again: n is 0 and the third column stays empty,
    // which also keeps the unset buffer from being printed.
    const std::size_t n = code == 0 ? qze_preset_write(&patch, image, sizeof image) : 0;
    std::cout << program.name << '\t' << code << '\t' << to_hex(image, n) << '\n';
  }
  return 0;
}

// Renders one held note and prints a level per block. The order matters: tables, then the cleared
// state and qze_init, then the patch, the wheel and the note.
int render(int note, int velocity, int wheel, double seconds) {
  std::string line;
  std::getline(std::cin, line);
  const auto bytes = from_hex(line);
  qze_patch_t patch;
  if (qze_preset_read(&patch, bytes.data(), bytes.size()) != 0) {
    std::cerr << "the image does not read\n";
    return 1;
  }
  qze_tables_ready();
  const std::size_t size = qze_state_size();
  // The size is rounded up to a multiple of 64, as aligned_alloc requires: 100 becomes 163 / 64 *
  // 64 = 128.
  std::unique_ptr<void, decltype(&std::free)> memory(std::aligned_alloc(64, (size + 63) / 64 * 64),
                                                     &std::free);
  std::memset(memory.get(), 0, size);
  auto* engine = static_cast<qze_engine_t*>(memory.get());
  qze_init(engine);
  qze_set_patch(engine, &patch);
  // Control change 1 on the first MIDI channel is the modulation wheel. It goes ahead of the note
  // so that the note starts with the wheel in place.
  const std::uint8_t cc[3] = {0xb0, 1, static_cast<std::uint8_t>(wheel)};
  qze_midi(engine, cc, 3);
  // No note-off follows, so the key stays down for the whole render. In MIDI a note-on with
  // velocity 0 counts as a release, so a sounding note needs at least 1.
  const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
  qze_midi(engine, on, 3);
  // The part block at the end is dropped: 2 seconds are 689.06 blocks, so 689 lines are printed.
  const long blocks = static_cast<long>(seconds * 44100.0 / 128.0);
  std::int32_t out[256];
  for (long b = 0; b < blocks; ++b) {
    qze_render(engine, out);
    double sum = 0;
    for (int i = 0; i < 128; ++i) {
      // Both channels are averaged before squaring, so opposite signals cancel: 1000 and -1000
      // count as 0. The levels stay in the engine's sample units and are not scaled to 1.
      const double mono = (out[2 * i] + out[2 * i + 1]) / 2.0;
      sum += mono * mono;
    }
    std::cout << std::sqrt(sum / 128.0) << '\n';
  }
  return 0;
}

}  // namespace

// Exit codes are 0 for a finished mode, 1 for a render whose image does not read, and 2 for a
// wrong call, including render without exactly four arguments.
int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "write") return write_images();
  if (what == "read") return read_images();
  if (what == "bank") return bank();
  if (what == "render" && argc == 6) {
    return render(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
  }
  std::cerr << "usage: fernhollow_qzp_probe write|read|bank|render NOTE VELOCITY WHEEL SECONDS\n";
  return 2;
}
