// Whole model files of any of the three formats, read from memory.
#include <cstddef>
#include <cstdint>

#include "model/model_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModelScene scene;
    scene.LoadBytes(data, size);
    return 0;
}
