// Builds minimal TrueType fonts: head, hhea, maxp, hmtx, loca, glyf, cmap, name, post.
#include "tests/fonts/TestFonts.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tinelo::test {

namespace {

// Collects bytes in big-endian order, as TrueType requires.
class Bytes {
public:
    void u8(uint8_t v) { data_.push_back(v); }
    // The comma operator orders the calls, so the high byte is always written first.
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v >> 8)), u8(static_cast<uint8_t>(v)); }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v >> 16)), u16(static_cast<uint16_t>(v)); }
    void tag(std::string_view t) {
        for (char c : t)
            u8(static_cast<uint8_t>(c));
    }
    void zeros(size_t n) { data_.insert(data_.end(), n, 0); }
    void append(const std::vector<uint8_t>& other) {
        data_.insert(data_.end(), other.begin(), other.end());
    }
    void padTo4() {
        while (data_.size() % 4)
            u8(0);
    }
    // Overwrites four bytes already written, big-endian; used to patch table offsets after the
    // fact.
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    size_t size() const { return data_.size(); }
    std::vector<uint8_t>& data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

using Table = std::pair<std::string, std::vector<uint8_t>>;

// boxes must not be empty, since the union starts from front().
GlyphBox bounds(const std::vector<GlyphBox>& boxes) {
    GlyphBox b = boxes.front();
    for (const GlyphBox& g : boxes) {
        b = {std::min(b.xMin, g.xMin), std::min(b.yMin, g.yMin), std::max(b.xMax, g.xMax),
             std::max(b.yMax, g.yMax)};
    }
    return b;
}

// One closed contour per box, clockwise, all points on the curve.
std::vector<uint8_t> boxGlyph(const std::vector<GlyphBox>& boxes) {
    Bytes g;
    const GlyphBox b = bounds(boxes);
    // The contour count equals the box count, and contour i ends at point 4i+3.
    g.i16(static_cast<int16_t>(boxes.size()));
    g.i16(b.xMin), g.i16(b.yMin), g.i16(b.xMax), g.i16(b.yMax);
    for (size_t i = 0; i < boxes.size(); ++i)
        g.u16(static_cast<uint16_t>(4 * i + 3));
    g.u16(0); // no instructions
    // Flag 0x01 marks a point on the curve, and without short-vector flags every coordinate is a
    // full 16-bit delta.
    for (size_t i = 0; i < 4 * boxes.size(); ++i)
        g.u8(0x01);
    int16_t x = 0, y = 0;
    std::vector<std::pair<int16_t, int16_t>> points;
    for (const GlyphBox& box : boxes) {
        points.insert(points.end(), {{box.xMin, box.yMin},
                                     {box.xMin, box.yMax},
                                     {box.xMax, box.yMax},
                                     {box.xMax, box.yMin}});
    }
    // Coordinates are deltas from the previous point. For the box {100, 0, 300, 700} the x deltas
    // are 100, 0, 200, 0.
    for (const auto& p : points)
        g.i16(static_cast<int16_t>(p.first - x)), x = p.first;
    for (const auto& p : points)
        g.i16(static_cast<int16_t>(p.second - y)), y = p.second;
    g.padTo4();
    return std::move(g.data());
}

// Writes each char as a UTF-16BE unit with a zero high byte, so it suits ASCII text only.
std::vector<uint8_t> utf16(const std::string& text) {
    std::vector<uint8_t> out;
    for (char c : text)
        out.push_back(0), out.push_back(static_cast<uint8_t>(c));
    return out;
}

std::vector<Table> faceTables(const TestFace& face) {
    const std::vector<uint8_t> glyph = boxGlyph(face.glyphA);
    const GlyphBox b = bounds(face.glyphA);
    constexpr uint16_t glyphCount = 2; // .notdef (empty) and 'A'

    Bytes head;
    // Version, font revision, a checksum adjustment left 0 and the magic number, then flags and
    // units per em. The sixteen zero bytes are the created and modified dates.
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
    head.u16(3), head.u16(kUnitsPerEm), head.zeros(16);
    head.i16(b.xMin), head.i16(b.yMin), head.i16(b.xMax), head.i16(b.yMax);
    // After macStyle come lowest readable size 8, direction hint 2, index-to-loc format 1 (long
    // offsets, matching loca's u32 entries) and glyph data format 0.
    head.u16(face.macStyle), head.u16(8), head.i16(2), head.i16(1), head.i16(0);

    Bytes hhea;
    // Ascender 800, descender -200, line gap 0; both glyphs get their own horizontal metric.
    hhea.u32(0x00010000), hhea.i16(800), hhea.i16(-200), hhea.i16(0);
    hhea.u16(kAdvance), hhea.i16(0), hhea.i16(0), hhea.i16(b.xMax);
    hhea.i16(1), hhea.i16(0), hhea.i16(0), hhea.zeros(8), hhea.i16(0), hhea.u16(glyphCount);

    Bytes maxp;
    // maxp 1.0 with the largest glyph's points (4 per box) and contours (one per box).
    maxp.u32(0x00010000), maxp.u16(glyphCount);
    maxp.u16(static_cast<uint16_t>(4 * face.glyphA.size())),
        maxp.u16(static_cast<uint16_t>(face.glyphA.size()));
    maxp.u16(0), maxp.u16(0), maxp.u16(2);
    for (int i = 0; i < 8; ++i)
        maxp.u16(0);

    Bytes hmtx;
    // .notdef has left bearing 0, and 'A' has its bounding box's xMin.
    hmtx.u16(kAdvance), hmtx.i16(0), hmtx.u16(kAdvance), hmtx.i16(b.xMin);

    Bytes loca;
    // Glyph 0 spans 0..0 and so is empty; glyph 1 spans the whole glyf table.
    loca.u32(0), loca.u32(0), loca.u32(static_cast<uint32_t>(glyph.size()));

    Bytes cmap; // Windows Unicode BMP, format 4: 'A' -> glyph 1
    // One subtable: platform 3, encoding 1, at offset 12.
    cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(1), cmap.u32(12);
    // Format 4, length 32, language 0, segCountX2 4 (two segments), search range 4, entry selector
    // 1, range shift 0.
    cmap.u16(4), cmap.u16(32), cmap.u16(0), cmap.u16(4), cmap.u16(4), cmap.u16(1), cmap.u16(0);
    cmap.u16('A'), cmap.u16(0xFFFF), cmap.u16(0);
    cmap.u16('A'), cmap.u16(0xFFFF);
    // idDelta 1 - 'A' maps 'A' to glyph 1, and 0xFFFF + 1 wraps to glyph 0.
    cmap.u16(static_cast<uint16_t>(1 - 'A')), cmap.u16(1);
    cmap.u16(0), cmap.u16(0);

    const std::vector<std::pair<uint16_t, std::string>> names{
        {1, face.family}, {2, face.style}, {4, face.family + " " + face.style}, {6, "TestFont"}};
    Bytes name, strings;
    // Strings start after the 6-byte header and 12 bytes per record.
    name.u16(0), name.u16(static_cast<uint16_t>(names.size())),
        name.u16(static_cast<uint16_t>(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        const std::vector<uint8_t> s = utf16(text);
        name.u16(3), name.u16(1), name.u16(0x409), name.u16(id);
        name.u16(static_cast<uint16_t>(s.size())), name.u16(static_cast<uint16_t>(strings.size()));
        strings.append(s);
    }
    name.append(strings.data());

    Bytes post;
    // post version 3.0 carries no glyph names; the header is 32 bytes in all.
    post.u32(0x00030000), post.zeros(28);

    // Sorted by tag, as the table directory must be.
    return {{"cmap", std::move(cmap.data())}, {"glyf", glyph},
            {"head", std::move(head.data())}, {"hhea", std::move(hhea.data())},
            {"hmtx", std::move(hmtx.data())}, {"loca", std::move(loca.data())},
            {"maxp", std::move(maxp.data())}, {"name", std::move(name.data())},
            {"post", std::move(post.data())}};
}

} // namespace

// One face gives a plain font. Several give a ttcf collection, whose header holds one directory
// offset per face.
std::vector<unsigned char> makeTestFont(const std::vector<TestFace>& faces) {
    std::vector<std::vector<Table>> tables;
    for (const TestFace& face : faces)
        tables.push_back(faceTables(face));

    Bytes out;
    const bool collection = faces.size() > 1;
    std::vector<size_t> directoryAt;
    if (collection) {
        out.tag("ttcf"), out.u32(0x00010000), out.u32(static_cast<uint32_t>(faces.size()));
        // The collection header is 12 bytes plus 4 per face, and each directory is 12 bytes plus
        // 16 per table.
        size_t at = 12 + 4 * faces.size();
        for (const auto& t : tables)
            out.u32(static_cast<uint32_t>(at)), at += 12 + 16 * t.size();
    }
    // Directories first, table offsets patched once the tables are placed.
    std::vector<std::vector<size_t>> offsetFields(tables.size());
    for (size_t f = 0; f < tables.size(); ++f) {
        const uint16_t count = static_cast<uint16_t>(tables[f].size());
        // Search range 8 * 16 and entry selector 3 assume 8 as the largest power of two in the
        // count. With nine tables the range shift is 144 - 128 = 16.
        out.u32(0x00010000), out.u16(count), out.u16(8 * 16), out.u16(3),
            out.u16(static_cast<uint16_t>(count * 16 - 128));
        for (const auto& [tag, bytes] : tables[f]) {
            // Table checksums are left 0.
            out.tag(tag), out.u32(0);
            offsetFields[f].push_back(out.size());
            out.u32(0), out.u32(static_cast<uint32_t>(bytes.size()));
        }
    }
    for (size_t f = 0; f < tables.size(); ++f) {
        for (size_t t = 0; t < tables[f].size(); ++t) {
            // Each table starts on a 4-byte boundary, and its offset is patched into the field
            // recorded above.
            out.padTo4();
            out.put32(offsetFields[f][t], static_cast<uint32_t>(out.size()));
            out.append(tables[f][t].second);
        }
    }
    out.padTo4();
    return std::move(out.data());
}

} // namespace tinelo::test
