/*
 * Copies the usable parts of a .3ds file into a second .3ds image, checking each value on the way.
 * ChunksIn cuts a region into chunks that are views of the input, Scanner dispatches them by id,
 * and ImageWriter nests the copies. Objects are written as they are met, while materials wait
 * until the groups have shown which ones are used. A Scanner serves one file, because its writer
 * and result are moved out at the end. A bad value throws Refused, which Scan3dsFile turns into a
 * result holding only the reason.
 */
#include "Import3dsScan.h"

#include "ByteReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace qx {
namespace {

// Chunk ids of the parts of a .3ds file the import reads.
enum : uint16_t {
    kMain = 0x4D4D,
    kMainLibrary = 0x3DAA,
    kMainProject = 0xC23D,
    kEditor = 0x3D3D,
    kMaterial = 0xAFFF,
    kNamedObject = 0x4000,
    kTriObject = 0x4100,
    kPoints = 0x4110,
    kFaces = 0x4120,
    kFaceGroup = 0x4130,
    kTexCoords = 0x4140,
    kLocalMatrix = 0x4160,
    kMaterialName = 0xA000,
    kAmbient = 0xA010,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kShininessStrength = 0xA041,
    kTransparency = 0xA050,
    kSelfIllumination = 0xA084,
    kTextureMap = 0xA200,
    kMapName = 0xA300,
    kColourFloat = 0x0010,
    kColourBytes = 0x0011,
    kLinearColourBytes = 0x0012,
    kLinearColourFloat = 0x0013,
    kPercent = 0x0030,
};

// The toolkit reads names into 64-byte buffers.
constexpr size_t kNameRoom = 64;

// Carries a reason out of nested walks to Scan3dsFile, so one bad value abandons the whole image
// and not just its chunk.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string chunkName(uint16_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "chunk 0x%04X", id);
    return text;
}

// Payload is a view of the file's bytes without the 6-byte header, so it must not outlive them.
struct Chunk {
    uint16_t Id;
    std::span<const uint8_t> Payload;
};

// The chunks laid one after another in a region, checked whole before the first is handed
// out: bytes too few for a header at the end are left; a chunk smaller than its header or
// reaching past its region refuses the file.
class ChunksIn {
public:
    // Does no checking of its own: the ChunksIn constructor has already walked these bytes. On
    // unchecked bytes, size - 6 could wrap and a size of 0 would stop the advance.
    class Iterator {
    public:
        Iterator(std::span<const uint8_t> rest) : rest_(rest) {}
        Chunk operator*() const {
            d3dx::ByteReader reader(rest_);
            uint16_t id = reader.u16();
            uint32_t size = reader.u32();
            // The stored size counts the header, so a size of 20 gives a payload of 14 bytes.
            return {id, reader.bytes(size - 6)};
        }
        Iterator& operator++() {
            d3dx::ByteReader reader(rest_);
            reader.u16();
            rest_ = rest_.subspan(reader.u32());
            return *this;
        }
        bool operator!=(const Iterator& other) const { return rest_.size() != other.rest_.size(); }

    private:
        std::span<const uint8_t> rest_;
    };

    explicit ChunksIn(std::span<const uint8_t> region) {
        d3dx::ByteReader reader(region);
        while (reader.remaining() >= 6) {
            uint16_t id = reader.u16();
            uint32_t size = reader.u32();
            // The first test must come first: size - 6 is unsigned, and a size of 4 would wrap to
            // 4294967294.
            if (size < 6 || size - 6 > reader.remaining())
                throw Refused(chunkName(id) + " has a bad size");
            reader.skip(size - 6);
        }
        chunks_ = region.first(region.size() - reader.remaining());
    }
    Iterator begin() const { return Iterator(chunks_); }
    Iterator end() const { return Iterator(chunks_.last(0)); }
    bool empty() const { return chunks_.empty(); }
    Chunk front() const { return *begin(); }

private:
    std::span<const uint8_t> chunks_; // whole chunks only
};

// A zero-terminated name at the start of bytes; used gets its length with the terminator.
std::string nameAt(std::span<const uint8_t> bytes, size_t& used, const char* what) {
    // The terminator must sit at index 63 or earlier, which leaves 63 characters for the name.
    // When this throws, used is not set.
    size_t limit = std::min(bytes.size(), kNameRoom);
    for (size_t i = 0; i < limit; ++i)
        if (bytes[i] == 0) {
            used = i + 1;
            return std::string(reinterpret_cast<const char*>(bytes.data()), i);
        }
    throw Refused(std::string(what) + " is unterminated or longer than 63 characters");
}

// A 16-bit count followed by count records of recordSize bytes; the bytes they take.
size_t counted(std::span<const uint8_t> payload, size_t recordSize, uint32_t& count, const char* what) {
    d3dx::ByteReader reader(payload);
    count = reader.u16();
    // A 16-bit count keeps this far from overflow; 3 points of 12 bytes give 2 + 36 = 38. Payload
    // bytes past this length are not records: a face list's are read as sub-chunks, the others are
    // dropped.
    size_t bytes = 2 + size_t(count) * recordSize;
    if (!reader.ok() || bytes > payload.size())
        throw Refused(std::string(what) + " is shorter than its count");
    return bytes;
}

// Builds the clean image: chunks opened and closed around what they hold.
class ImageWriter {
public:
    // The size is unknown until the contents are written, so it starts at 0 and Close fills it in.
    // The result is an offset because a pointer would dangle when the vector grows. Opens and
    // closes must nest like the chunks themselves.
    size_t Open(uint16_t id) {
        size_t at = bytes_.size();
        put16(id);
        put32(0);
        return at;
    }
    void Close(size_t at) {
        uint32_t size = uint32_t(bytes_.size() - at);
        std::memcpy(bytes_.data() + at + 2, &size, 4);
    }
    void Leaf(uint16_t id, std::span<const uint8_t> payload) {
        size_t at = Open(id);
        Raw(payload);
        Close(at);
    }
    void Raw(std::span<const uint8_t> payload) { bytes_.insert(bytes_.end(), payload.begin(), payload.end()); }
    void Raw(const std::string& text) { Raw({reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1}); }
    void Reserve(size_t size) { bytes_.reserve(size); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    // Integers are copied in the machine's byte order, which has to be little-endian to match the
    // format.
    void put16(uint16_t v) { Raw({reinterpret_cast<const uint8_t*>(&v), 2}); }
    void put32(uint32_t v) { Raw({reinterpret_cast<const uint8_t*>(&v), 4}); }
    std::vector<uint8_t> bytes_;
};

class Scanner {
public:
    Scan3dsResult Run(std::span<const uint8_t> file) {
        ChunksIn top(file);
        if (top.empty() || (top.front().Id != kMain && top.front().Id != kMainLibrary &&
                            top.front().Id != kMainProject))
            throw Refused("not a 3D Studio file");
        out_.Reserve(file.size() + 12); // the clean image is a part of the file, re-headed
        size_t main = out_.Open(kMain);
        size_t editor = out_.Open(kEditor);
        for (const Chunk& part : ChunksIn(top.front().Payload))
            if (part.Id == kEditor)
                editorPart(part.Payload);
        // Has to follow the walk over all editor chunks, since a material can precede the objects
        // that use it and groupMaterials_ is complete only now. It also has to precede the closes,
        // so that the materials land inside the editor chunk.
        writeMaterials();
        out_.Close(editor);
        out_.Close(main);
        result_.Image = out_.Take();
        return std::move(result_);
    }

private:
    void editorPart(std::span<const uint8_t> payload) {
        for (const Chunk& c : ChunksIn(payload)) {
            if (c.Id == kMaterial)
                material(c.Payload);
            else if (c.Id == kNamedObject)
                namedObject(c.Payload);
        }
    }

    // Every material is checked; only the first of each name reaches the toolkit, and only
    // when a group names it: the import looks no other up, and the toolkit takes some 2.9 KB
    // for each, also for an empty chunk of 6 bytes.
    void material(std::span<const uint8_t> payload) {
        // Gets a writer of its own because the material may yet prove a duplicate or go unused.
        ImageWriter to;
        std::string name; // the toolkit keeps the last name chunk's
        size_t entry = to.Open(kMaterial);
        for (const Chunk& c : ChunksIn(payload)) {
            switch (c.Id) {
            case kMaterialName: {
                size_t used;
                name = nameAt(c.Payload, used, "a material name");
                to.Leaf(c.Id, c.Payload.first(used));
                break;
            }
            case kAmbient:
            case kDiffuse:
            case kSpecular:
                colour(c, to);
                break;
            case kShininessStrength:
            case kTransparency:
            case kSelfIllumination:
                percent(c, to);
                break;
            case kTextureMap:
                textureMap(c.Payload, to);
                break;
            default:
                break;
            }
        }
        to.Close(entry);
        if (materialNames_.insert(name).second)
            materials_.push_back({name, to.Take()});
    }

    // The materials a group names, from the last name down.
    void writeMaterials() {
        std::sort(materials_.begin(), materials_.end(),
                  [](const Material& a, const Material& b) { return a.Name > b.Name; });
        for (const Material& m : materials_)
            if (groupMaterials_.count(m.Name))
                out_.Raw(m.Image);
        materials_.clear();
    }

    static void colour(const Chunk& c, ImageWriter& to) {
        size_t at = to.Open(c.Id);
        for (const Chunk& value : ChunksIn(c.Payload)) {
            // Three floats or three bytes; 0 marks a sub-chunk to leave out. A colour given in
            // several forms keeps them all, in file order.
            size_t need = value.Id == kColourFloat || value.Id == kLinearColourFloat ? 12
                          : value.Id == kColourBytes || value.Id == kLinearColourBytes ? 3
                                                                                         : 0;
            if (need == 0)
                continue;
            if (value.Payload.size() < need)
                throw Refused("a material colour is cut short");
            to.Leaf(value.Id, value.Payload.first(need));
        }
        to.Close(at);
    }

    static void percent(const Chunk& c, ImageWriter& to) {
        size_t at = to.Open(c.Id);
        for (const Chunk& value : ChunksIn(c.Payload)) {
            if (value.Id != kPercent)
                continue;
            if (value.Payload.size() < 2)
                throw Refused("a material percentage is cut short");
            to.Leaf(value.Id, value.Payload.first(2));
        }
        to.Close(at);
    }

    static void textureMap(std::span<const uint8_t> payload, ImageWriter& to) {
        size_t at = to.Open(kTextureMap);
        for (const Chunk& c : ChunksIn(payload))
            if (c.Id == kMapName) {
                size_t used;
                nameAt(c.Payload, used, "a texture map name");
                to.Leaf(c.Id, c.Payload.first(used));
            }
        to.Close(at);
    }

    // Sub-chunks start right after the name's terminator. An object without a triangle object
    // leaves nothing in the image; one with two yields two entries sharing a name.
    void namedObject(std::span<const uint8_t> payload) {
        size_t used;
        std::string name = nameAt(payload, used, "an object name");
        for (const Chunk& c : ChunksIn(payload.subspan(used)))
            if (c.Id == kTriObject) {
                // One named object per mesh, so the toolkit makes exactly one mesh of each.
                size_t object = out_.Open(kNamedObject);
                // The current length is this object's index, because triObject appends the entry
                // only afterwards.
                out_.Raw(ImageObjectName(result_.Objects.size()));
                triObject(name, c.Payload);
                out_.Close(object);
            }
    }

    // The toolkit keeps the last of each list when a mesh repeats one; so does the scan.
    void triObject(const std::string& name, std::span<const uint8_t> payload) {
        Scan3dsObject object;
        object.Name = name;
        // An empty span means the chunk is absent. A list with a count of 0 still has its 2 count
        // bytes, so it is copied.
        std::span<const uint8_t> points, texCoords, matrix, faces;
        std::vector<Chunk> groups;
        for (const Chunk& c : ChunksIn(payload)) {
            switch (c.Id) {
            case kPoints:
                points = c.Payload.first(counted(c.Payload, 12, object.Vertices, "a point list"));
                break;
            case kTexCoords:
                texCoords = c.Payload.first(counted(c.Payload, 8, object.TexCoords, "a texture-coordinate list"));
                break;
            case kLocalMatrix:
                if (c.Payload.size() < 48)
                    throw Refused("a local matrix is cut short");
                matrix = c.Payload.first(48);
                break;
            case kFaces: {
                size_t bytes = counted(c.Payload, 8, object.Faces, "a face list");
                faces = c.Payload.first(bytes);
                // Drops the groups of an earlier face list, whose indices belong to faces that are
                // no longer kept.
                groups.clear();
                // The toolkit reads a face list's groups only when it has faces.
                if (object.Faces > 0)
                    for (const Chunk& g : ChunksIn(c.Payload.subspan(bytes)))
                        if (g.Id == kFaceGroup)
                            groups.push_back(g);
                break;
            }
            default:
                break;
            }
        }
        // Waits for the end of the walk, as the point list may follow the faces or be replaced by
        // a later one. Faces without a point list are refused, because Vertices is then 0.
        checkCorners(faces, object.Vertices);
        if (object.TexCoords != 0 && object.TexCoords < object.Vertices)
            throw Refused("object " + name + " has fewer texture coordinates than vertices");

        size_t tri = out_.Open(kTriObject);
        if (!points.empty())
            out_.Leaf(kPoints, points);
        if (!texCoords.empty())
            out_.Leaf(kTexCoords, texCoords);
        if (!matrix.empty())
            out_.Leaf(kLocalMatrix, matrix);
        if (!faces.empty()) {
            size_t list = out_.Open(kFaces);
            out_.Raw(faces);
            // Groups go inside the open face list, after its records. Calling group only here
            // means that just the kept groups can bring a material into the image.
            for (const Chunk& g : groups)
                object.Groups.push_back(group(g.Payload, object.Faces));
            out_.Close(list);
        }
        out_.Close(tri);
        result_.Objects.push_back(std::move(object));
    }

    static void checkCorners(std::span<const uint8_t> faces, uint32_t vertices) {
        if (faces.empty())
            return;
        d3dx::ByteReader reader(faces);
        uint32_t count = reader.u16();
        for (uint32_t f = 0; f < count; ++f) {
            for (int corner = 0; corner < 3; ++corner)
                if (reader.u16() >= vertices)
                    throw Refused("a face names a vertex the object does not have");
            reader.u16(); // flags
        }
    }

    // The payload is a name, a 16-bit count and that many 16-bit face indices. For the name Red
    // and 3 faces, used is 4, the indices start at byte 6 and bytes is 4 + 2 + 6 = 12. Repeated
    // faces, and faces shared between groups, are accepted.
    Scan3dsGroup group(std::span<const uint8_t> payload, uint32_t faceCount) {
        Scan3dsGroup g;
        size_t used;
        g.Material = nameAt(payload, used, "a material group name");
        groupMaterials_.insert(g.Material);
        uint32_t count;
        size_t bytes = used + counted(payload.subspan(used), 2, count, "a material group");
        d3dx::ByteReader reader(payload.subspan(used + 2));
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t face = reader.u16();
            if (face >= faceCount)
                throw Refused("material group " + g.Material + " names a face the object does not have");
            g.Faces.push_back(face);
        }
        out_.Leaf(kFaceGroup, payload.first(bytes));
        return g;
    }

    struct Material {
        std::string Name;
        std::vector<uint8_t> Image; // its checked chunk
    };

    ImageWriter out_;
    Scan3dsResult result_;
    std::vector<Material> materials_; // the first of each name
    std::unordered_set<std::string> materialNames_, groupMaterials_;
};

// Counting down from the greatest 32-bit value makes names fall as the index rises: object 0 is
// 4294967295, object 1 is 4294967294.
constexpr uint32_t kFirstImageObject = UINT32_MAX;

} // namespace

std::string ImageObjectName(size_t index) {
    char text[16];
    // Leading zeros make text order agree with numeric order; unpadded, 999999999 would sort after
    // 1000000000.
    std::snprintf(text, sizeof text, "%010u", unsigned(kFirstImageObject - index));
    return text;
}

int64_t ImageObjectIndex(const char* name) {
    uint64_t value = 0;
    size_t length = 0;
    for (; name[length] >= '0' && name[length] <= '9'; ++length)
        value = 10 * value + uint64_t(name[length] - '0');
    // A long run of digits may wrap value, but the length test rejects it. Ten digits can still
    // exceed 32 bits, and the last test keeps the subtraction below from wrapping.
    if (length != 10 || name[length] != 0 || value > kFirstImageObject)
        return -1;
    return int64_t(kFirstImageObject - value);
}

Scan3dsResult Scan3dsFile(std::span<const uint8_t> file) {
    // Only Refused is caught; a failed allocation passes on to the caller. The result is built
    // afresh, so a refused file returns no objects and no partial image.
    try {
        return Scanner().Run(file);
    } catch (const Refused& refusal) {
        Scan3dsResult result;
        result.Refusal = refusal.what();
        return result;
    }
}

} // namespace qx
