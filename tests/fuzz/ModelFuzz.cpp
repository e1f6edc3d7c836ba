// The model file reader: any bytes, read as the mesh library reads a .glb (the whole file, and one
// node of it). It may refuse them with a reason; it must never crash or read out of range, and
// what it accepts is a mesh whose faces name only its own vertices.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/ModelFile.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (const char* node : {"", "Body"}) {
        std::string error;
        auto mesh = tw::ModelFile::parse(bytes, node, "fuzz", error);
        FUZZ_CHECK(mesh || !error.empty());
        if (!mesh) continue;
        FUZZ_CHECK(mesh->triangleCount() > 0);
        FUZZ_CHECK(mesh->vertices().size() <= tw::ModelFile::kMaxVertices);
        for (uint32_t i : mesh->indices())
            FUZZ_CHECK(i < mesh->vertices().size());
    }
    return 0;
}
