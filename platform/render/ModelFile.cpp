/*
 * Turns a binary glTF file into one Mesh. read() loads the bytes, parse() decodes them with
 * tinygltf, and a Builder walks the node tree, appending each triangle primitive it reaches to one
 * vertex list and one index list. Node transforms are baked into positions and normals on the way,
 * so no hierarchy is left. Elements reads raw buffer memory without checks, so elements() must
 * have accepted an accessor first. The first failure ends the work: it travels up as false or
 * null, with its reason in the caller's error string.
 */
#include "platform/render/ModelFile.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>

#include <tiny_gltf.h>

#include "platform/core/JsonFile.h"

namespace tw {

namespace {

// Models carry no textures we draw, and a file never reaches other files: images are skipped
// undecoded and every outside address is refused.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    // True tells the loader the image was dealt with; false would make it refuse the whole model.
    return true;
}
bool noFileExists(const std::string&, void*) { return false; }
std::string keepPath(const std::string& path, void*) { return path; }
bool noFileRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    // The line break separates this from other loader messages; parse() later joins them into one
    // line.
    if (err) *err += "outside file \"" + path + "\" not read; a model keeps its data inside it\n";
    return false;
}
bool noFileWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// One accessor's elements, checked to lie inside its buffer.
struct Elements {
    // Points into the tinygltf model's own buffer, so it must not outlive that model.
    const uint8_t* base = nullptr;
    // Bytes from one element to the next: the element's own size when packed, more when attributes
    // are interleaved.
    size_t stride = 0;
    size_t count = 0;
    int components = 0;
    int componentType = 0;
    bool normalized = false;

    // Component c of element i as a float; integers are scaled to 0..1 (or -1..1) when normalised.
    float get(size_t i, int c) const {
        // Nothing is checked here: i must be below count and c below components. addPrimitive()
        // sees to both before its vertex loop.
        const uint8_t* p = base + i * stride;
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float v;
            // Copied rather than read through a float pointer, because the offsets in a file need
            // not be aligned.
            std::memcpy(&v, p + 4 * c, 4);
            return v;
        }
        // A byte of 51 gives 51 / 255 = 0.2 when normalised and 51 otherwise.
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[c] / (normalized ? 255.0f : 1.0f);
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            auto v = static_cast<int8_t>(p[c]);
            // The signed range has one more step below zero: -128 / 127 is about -1.008, so it is
            // held at -1.
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            return v / (normalized ? 65535.0f : 1.0f);
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            return normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        default: return 0;
        }
    }
    // Element i of an index accessor.
    uint32_t index(size_t i) const {
        const uint8_t* p = base + i * stride;
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        // Reads four bytes whatever the type, which is right for unsigned int, the one type left
        // once addPrimitive() has refused the others.
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
};

// Bytes in one component. Zero marks a type that elements() then refuses, such as double.
size_t componentSize(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// Matrix types fall to zero as well, so elements() refuses them.
int componentCount(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
    }
}

// Gathers the mesh for one parse() call. The lists and the visited marks build up over all
// addNode() calls, so a Builder serves one mesh; after a false the lists may hold part of the
// model and must be dropped.
class Builder {
public:
    Builder(const tinygltf::Model& model, std::string& error) : model(model), error(error) {
        visited.assign(model.nodes.size(), false);
    }

    // Adds node `index` and its children; `parent` is the frame the node's own transform sits in.
    bool addNode(int index, const Mat4& parent, bool applyOwnTransform) {
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        if (index < 0 || static_cast<size_t>(index) >= model.nodes.size())
            return fail("node index " + std::to_string(index) + " names no node");
        // This also ends cycles: a node that is its own descendant would otherwise recurse without
        // end.
        if (visited[index]) return fail("node " + std::to_string(index) + " is reached twice (a node has one parent)");
        visited[index] = true;
        const tinygltf::Node& node = model.nodes[index];
        Mat4 world = parent;
        // parse() passes false for a node asked for by name, so that part comes out in its own
        // frame, wherever the model places it. Its children still get their transforms.
        if (applyOwnTransform) {
            Mat4 local;
            if (!localTransform(node, local)) return false;
            // The parent stands on the left, so a point goes through the node's own transform
            // first and then the parent's.
            world = parent * local;
        }
        if (node.mesh >= 0) {
            if (static_cast<size_t>(node.mesh) >= model.meshes.size())
                return fail("node \"" + node.name + "\" names mesh " + std::to_string(node.mesh) + " of " +
                            std::to_string(model.meshes.size()));
            // A mesh named by two nodes is appended twice, each copy with its node's transform
            // baked in.
            for (const auto& primitive : model.meshes[node.mesh].primitives)
                if (!addPrimitive(primitive, world)) return false;
        } else if (node.mesh < -1) {
            return fail("node \"" + node.name + "\" names mesh " + std::to_string(node.mesh));
        }
        for (int child : node.children)
            if (!addNode(child, world, true)) return false;
        return true;
    }

    // Indices already count from the start of this joint list, not from their primitive, so
    // parse() can hand both lists to Mesh::set() as they are.
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;

private:
    const tinygltf::Model& model;
    std::string& error;
    std::vector<bool> visited;

    // Returns false so that a check can record its reason and leave in one statement.
    bool fail(std::string reason) {
        error = std::move(reason);
        return false;
    }

    bool localTransform(const tinygltf::Node& node, Mat4& out) {
        const std::string where = "node \"" + node.name + "\"";
        // A matrix, when given, is used alone; translation, rotation and scale are then not looked
        // at.
        if (!node.matrix.empty()) {
            if (node.matrix.size() != 16) return fail(where + ": a matrix needs 16 numbers");
            for (int i = 0; i < 16; ++i)
                out.m[i] = static_cast<float>(node.matrix[i]); // both column-major
            return true;
        }
        // A part the node leaves out keeps its starting value. Scale has to start at one, since
        // zero would flatten the node to a point.
        Vec3 t, s = Vec3::one();
        Quat r;
        if (!node.translation.empty()) {
            if (node.translation.size() != 3) return fail(where + ": a translation needs 3 numbers");
            t = {float(node.translation[0]), float(node.translation[1]), float(node.translation[2])};
        }
        // Normalised because stored numbers are rounded, and a quaternion off unit length would
        // not be a pure rotation.
        if (!node.rotation.empty()) {
            if (node.rotation.size() != 4) return fail(where + ": a rotation needs 4 numbers");
            r = Quat{float(node.rotation[0]), float(node.rotation[1]), float(node.rotation[2]), float(node.rotation[3])}
                    .normalized();
        }
        if (!node.scale.empty()) {
            if (node.scale.size() != 3) return fail(where + ": a scale needs 3 numbers");
            s = {float(node.scale[0]), float(node.scale[1]), float(node.scale[2])};
        }
        out = Mat4::trs(t, r, s);
        return true;
    }

    // Accessor `index` checked against its view and buffer: every element it names lies inside.
    bool elements(int index, const char* what, Elements& out) {
        const std::string where = std::string(what) + " accessor " + std::to_string(index);
        if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return fail(where + " does not exist");
        const tinygltf::Accessor& a = model.accessors[index];
        if (a.sparse.isSparse) return fail(where + " is sparse, which models do not use");
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size())
            return fail(where + " names no buffer view");
        const tinygltf::BufferView& view = model.bufferViews[a.bufferView];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
            return fail(where + ": its view names no buffer");
        const auto& data = model.buffers[view.buffer].data;
        size_t size = componentSize(a.componentType);
        int count = componentCount(a.type);
        if (size == 0 || count == 0) return fail(where + " has a kind of element models do not use");
        // Three floats make 3 * 4 = 12 bytes.
        size_t element = size * static_cast<size_t>(count);
        // A stride of zero means the elements are packed end to end.
        size_t stride = view.byteStride ? view.byteStride : element;
        if (stride < element) return fail(where + ": its view's stride is shorter than one element");
        // Compared by subtraction, after the offset is known to fit: adding offset and length from
        // the file could wrap round and pass.
        if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
            return fail(where + ": its view runs past the end of the buffer");
        // Three times the vertex limit, because index lists come through here too. addPrimitive()
        // holds the vertices themselves to the tighter limit.
        if (a.count > 3 * ModelFile::kMaxVertices) return fail(where + " holds too many elements");
        if (a.byteOffset > view.byteLength) return fail(where + " starts past the end of its view");
        // count and stride are bounded, so this does not overflow.
        size_t span = a.count == 0 ? 0 : stride * (a.count - 1) + element;
        // The last element needs no padding after it: three 12-byte elements at stride 16 span 16
        // * 2 + 12 = 44 bytes, not 48.
        if (span > view.byteLength - a.byteOffset) return fail(where + " runs past the end of its view");
        out.base = data.data() + view.byteOffset + a.byteOffset;
        out.stride = stride;
        out.count = a.count;
        out.components = count;
        out.componentType = a.componentType;
        out.normalized = a.normalized;
        return true;
    }

    // A missing attribute is a success with `present` false; the caller decides whether it can do
    // without. False means the attribute is there but unusable.
    bool attribute(const tinygltf::Primitive& p, const char* name, Elements& out, bool& present) {
        auto it = p.attributes.find(name);
        present = it != p.attributes.end();
        return !present || elements(it->second, name, out);
    }

    // Appends one primitive in world space. Every check that can fail comes before the first
    // append, so a refused primitive adds nothing to the lists.
    bool addPrimitive(const tinygltf::Primitive& p, const Mat4& world) {
        // A mode that is not given means triangles, as in glTF.
        int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        if (mode >= TINYGLTF_MODE_POINTS && mode <= TINYGLTF_MODE_LINE_STRIP) return true; // draws no faces
        if (mode > TINYGLTF_MODE_TRIANGLE_FAN) return fail("a primitive has drawing mode " + std::to_string(mode));

        Elements pos, nrm, col, uv;
        bool hasPos, hasNrm, hasCol, hasUv;
        if (!attribute(p, "POSITION", pos, hasPos) || !attribute(p, "NORMAL", nrm, hasNrm) ||
            !attribute(p, "COLOR_0", col, hasCol) || !attribute(p, "TEXCOORD_0", uv, hasUv))
            return false;
        if (!hasPos) return fail("a primitive has no POSITION");
        if (pos.components != 3 || pos.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
            return fail("POSITION must be three floats");
        if (hasNrm && (nrm.components != 3 || nrm.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT))
            return fail("NORMAL must be three floats");
        // Colours may be stored as integers, unlike positions and normals; get() scales them when
        // they are normalised.
        if (hasCol && col.components < 3) return fail("COLOR_0 must have three or four parts");
        if (hasUv && uv.components != 2) return fail("TEXCOORD_0 must have two parts");
        // The vertex loop below reads all attributes with the same i up to pos.count, so a shorter
        // list would be read past its end.
        for (auto [present, e, name] : {std::tuple{hasNrm, &nrm, "NORMAL"}, std::tuple{hasCol, &col, "COLOR_0"},
                                        std::tuple{hasUv, &uv, "TEXCOORD_0"}})
            if (present && e->count != pos.count)
                return fail(std::string(name) + " has " + std::to_string(e->count) + " elements for " +
                            std::to_string(pos.count) + " positions");
        // The subtraction cannot wrap: this same check has kept vertices.size() within the limit
        // for each primitive before.
        if (pos.count > ModelFile::kMaxVertices - vertices.size())
            return fail("more than " + std::to_string(ModelFile::kMaxVertices) + " vertices");

        // The material's base colour is multiplied into the vertex colours, as the mesh carries no
        // material. White leaves them unchanged.
        Color factor = Color::white();
        if (p.material >= 0) {
            if (static_cast<size_t>(p.material) >= model.materials.size())
                return fail("a primitive names material " + std::to_string(p.material) + " of " +
                            std::to_string(model.materials.size()));
            const auto& f = model.materials[p.material].pbrMetallicRoughness.baseColorFactor;
            if (f.size() == 4) factor = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
        }

        // Faces as index triples into this primitive's vertices.
        std::vector<uint32_t> order;
        if (p.indices >= 0) {
            Elements idx;
            if (!elements(p.indices, "indices", idx)) return false;
            if (idx.components != 1 || (idx.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                        idx.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                        idx.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
                return fail("indices must be unsigned whole numbers");
            order.reserve(idx.count);
            for (size_t i = 0; i < idx.count; ++i) {
                uint32_t k = idx.index(i);
                // Checked against this primitive's own vertices, not the joint list: once base is
                // added, a bad index could name another primitive's vertex and go unnoticed.
                if (k >= pos.count)
                    return fail("index " + std::to_string(k) + " names no vertex (" + std::to_string(pos.count) +
                                " in the primitive)");
                order.push_back(k);
            }
        } else if (p.indices < -1) {
            return fail("a primitive names indices accessor " + std::to_string(p.indices));
        } else {
            // Without indices the vertices are taken in stored order, 0, 1, 2 and on.
            for (size_t i = 0; i < pos.count; ++i)
                order.push_back(static_cast<uint32_t>(i));
        }
        std::vector<uint32_t> faces;
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            // Leftover corners are dropped: 7 indices give 7 / 3 * 3 = 6, two whole faces.
            // Mesh::set() would refuse a count that is no multiple of three.
            faces.assign(order.begin(), order.begin() + order.size() / 3 * 3);
        } else {
            // Each entry from the third on closes a face. Entries 0 1 2 3 give 0 1 2 and 2 1 3 as
            // a strip, or 0 1 2 and 0 2 3 as a fan; fewer than three give none.
            for (size_t i = 2; i < order.size(); ++i) {
                bool strip = mode == TINYGLTF_MODE_TRIANGLE_STRIP;
                uint32_t a = strip ? order[i - 2] : order[0], b = order[i - 1], c = order[i];
                if (strip && i % 2 == 1) std::swap(a, b); // every other strip face is wound the other way
                faces.insert(faces.end(), {a, b, c});
            }
        }
        // Counted after strips and fans are opened up, as they grow: 1000 entries become 998
        // faces, or 2994 indices.
        if (faces.size() > 3 * ModelFile::kMaxVertices - indices.size())
            return fail("more than " + std::to_string(3 * ModelFile::kMaxVertices) + " indices");

        // Normals go through the inverse transpose, so scaled parts keep upright normals; a mirroring
        // transform turns faces inside out, which swapping two corners puts right.
        Mat4 normalMatrix = world.inverse();
        // Matrices are column-major, with row r of column c at c * 4 + r, so the loop below copies
        // with the two exchanged.
        Mat4 nt;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                nt.m[c * 4 + r] = normalMatrix.m[r * 4 + c];
        Vec3 ax{world.m[0], world.m[1], world.m[2]}, ay{world.m[4], world.m[5], world.m[6]},
            az{world.m[8], world.m[9], world.m[10]};
        // A negative determinant means the axes changed handedness. Scale (-1, 1, 1) gives
        // cross(ax, ay) = (0, 0, -1), and its dot with az is -1.
        bool mirrored = dot(cross(ax, ay), az) < 0;

        // Must be taken before the vertices are appended. With 24 vertices already in the list,
        // this primitive's index 5 becomes 29.
        size_t base = vertices.size();
        for (size_t i = 0; i < pos.count; ++i) {
            MeshVertex v;
            v.position = world.transformPoint({pos.get(i, 0), pos.get(i, 1), pos.get(i, 2)});
            // Normalised afterwards, because the inverse transpose changes lengths when the node
            // is scaled.
            if (hasNrm) v.normal = nt.transformDirection({nrm.get(i, 0), nrm.get(i, 1), nrm.get(i, 2)}).normalized();
            Color c = Color::white();
            // A colour of three parts is opaque.
            if (hasCol) c = {col.get(i, 0), col.get(i, 1), col.get(i, 2), col.components == 4 ? col.get(i, 3) : 1.0f};
            v.color = {c.r * factor.r, c.g * factor.g, c.b * factor.b, c.a * factor.a};
            if (hasUv) v.uv = {uv.get(i, 0), uv.get(i, 1)};
            vertices.push_back(v);
        }
        for (size_t i = 0; i < faces.size(); i += 3) {
            uint32_t a = faces[i], b = faces[i + 1], c = faces[i + 2];
            // Only this local copy is swapped; `faces` keeps the file's order, which the normals
            // below rely on.
            if (mirrored) std::swap(b, c);
            indices.insert(indices.end(), {uint32_t(base + a), uint32_t(base + b), uint32_t(base + c)});
        }
        if (!hasNrm) {
            // No normals stored: each vertex takes the area-weighted sum of its faces'.
            for (size_t i = 0; i < faces.size(); i += 3) {
                MeshVertex* v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = &vertices[base + faces[i + k]];
                // The cross product is twice the face's area long, so adding it unnormalised is
                // what weighs the sum by area.
                Vec3 n = cross(v[1]->position - v[0]->position, v[2]->position - v[0]->position);
                // The positions are already mirrored but the corners are in the file's order, so
                // the normal points inwards until it is turned. This makes it agree with the
                // swapped winding in `indices`.
                if (mirrored) n = -n;
                for (auto* corner : v)
                    corner->normal += n;
            }
            // Starts at base to leave earlier primitives alone, and runs after all faces are
            // summed, since a vertex shared by several faces needs the whole sum first.
            for (size_t i = base; i < vertices.size(); ++i)
                vertices[i].normal = vertices[i].normal.normalized();
        }
        return true;
    }
};

} // namespace

// An empty `node` takes the whole scene; otherwise just the named node and what hangs below it.
// Each null return leaves its reason in `error`, without the path, which read() puts in front.
std::shared_ptr<Mesh> ModelFile::parse(const std::vector<uint8_t>& bytes, const std::string& node,
                                       const std::string& meshName, std::string& error) {
    if (bytes.size() > kMaxFileBytes) {
        error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
        return nullptr;
    }
    // The reader underneath recurses once per level of the file's JSON, so a file nested deep
    // enough would overflow the stack: its JSON chunk goes through our own checks first.
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        // A binary glTF opens with a 12-byte header, then the first chunk's length at byte 12, its
        // kind at 16 and its content from 20; hence the least size of 20.
        uint32_t jsonLength;
        std::memcpy(&jsonLength, bytes.data() + 12, 4);
        // A length running past the end is not read here; such a file goes on to the loader.
        if (jsonLength <= bytes.size() - 20) {
            std::string text(reinterpret_cast<const char*>(bytes.data()) + 20, jsonLength);
            std::string why;
            // Only the verdict matters: the parsed value is dropped and tinygltf parses the same
            // bytes again.
            if (!JsonFile::parse(text, "its JSON", why)) {
                error = "not a readable glTF binary file: " + why;
                return nullptr;
            }
        }
    }
    // Has to outlive the Builder, which keeps a reference to it and reads vertex data straight
    // from its buffers.
    tinygltf::Model model;
    try {
        tinygltf::TinyGLTF loader;
        // Both sets of callbacks must be in place before loading, or the loader would use its own
        // image and file handling.
        loader.SetImageLoader(skipImage, nullptr);
        loader.SetFsCallbacks({noFileExists, keepPath, noFileRead, noFileWrite, nullptr});
        std::string err, warn;
        if (!loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), "")) {
            // Makes the loader's messages one line: trailing breaks and spaces go first, so two
            // messages end as "a;b" and not "a;b;".
            while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
                err.pop_back();
            for (char& c : err)
                if (c == '\n') c = ';';
            error = "not a readable glTF binary file: " + (err.empty() ? std::string("no reason given") : err);
            return nullptr;
        }
    } catch (const std::exception& e) {
        // An exception from the loader becomes an ordinary refusal, so callers have one kind of
        // failure to handle.
        error = std::string("not a readable glTF binary file: ") + e.what();
        return nullptr;
    }

    // The Builder writes its reasons straight into `error`, so the returns after addNode() add
    // nothing.
    Builder builder(model, error);
    if (!node.empty()) {
        int found = -1;
        // When several nodes share the name, the first in the file is taken.
        for (size_t i = 0; i < model.nodes.size() && found < 0; ++i)
            if (model.nodes[i].name == node) found = static_cast<int>(i);
        if (found < 0) {
            error = "no node named \"" + node + "\"";
            return nullptr;
        }
        if (!builder.addNode(found, Mat4::identity(), false)) return nullptr;
    } else {
        std::vector<int> roots;
        if (!model.scenes.empty()) {
            // A negative default means the file names none, and the first scene is used.
            int scene = model.defaultScene < 0 ? 0 : model.defaultScene;
            if (static_cast<size_t>(scene) >= model.scenes.size()) {
                error = "the default scene " + std::to_string(scene) + " does not exist";
                return nullptr;
            }
            roots = model.scenes[scene].nodes;
        } else {
            // No scene: every node that is nobody's child is a root.
            std::vector<bool> child(model.nodes.size(), false);
            // Child numbers have not been checked yet, so those out of range are passed over here;
            // addNode() refuses them when it reaches their parent.
            for (const auto& n : model.nodes)
                for (int c : n.children)
                    if (c >= 0 && static_cast<size_t>(c) < child.size()) child[c] = true;
            for (size_t i = 0; i < child.size(); ++i)
                if (!child[i]) roots.push_back(static_cast<int>(i));
        }
        // The roots share one set of visited marks, so a node listed as a root and also reached as
        // a child is refused.
        for (int root : roots)
            if (!builder.addNode(root, Mat4::identity(), true)) return nullptr;
    }
    // A model of nothing but points and lines, or of nodes without meshes, gets this far without
    // an error of its own.
    if (builder.indices.empty()) {
        error = node.empty() ? "holds no triangles" : "node \"" + node + "\" holds no triangles";
        return nullptr;
    }
    auto mesh = std::make_shared<Mesh>(meshName);
    // The lists are moved, so the builder must not be used for them after this. set() checks the
    // indices once more and measures the bounds.
    if (!mesh->set(std::move(builder.vertices), std::move(builder.indices))) {
        error = "its faces name vertices that do not exist";
        return nullptr;
    }
    return mesh;
}

std::shared_ptr<Mesh> ModelFile::read(const std::string& path, const std::string& node, const std::string& meshName,
                                      std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg() gives -1 when it fails, and the cast further down would turn that into an enormous
    // size.
    if (size < 0) {
        error = path + ": cannot be read";
        return nullptr;
    }
    // Tested before the buffer is made, so an oversized file costs no memory.
    if (static_cast<uint64_t>(size) > kMaxFileBytes) {
        error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    // An empty file skips the read and is left to parse(). A file that yields fewer bytes than its
    // measured size fails here.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = path + ": cannot be read";
        return nullptr;
    }
    auto mesh = parse(bytes, node, meshName, error);
    // The messages above name the path themselves; those from parse() do not, so it is added once
    // here.
    if (!mesh) error = path + ": " + error;
    return mesh;
}

} // namespace tw
