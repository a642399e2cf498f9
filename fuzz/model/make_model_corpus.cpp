// Writes the seed corpora of the two model fuzz targets into the folders given
// on the command line: make_model_corpus <chunk stream folder> <file folder>.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/model_file_writer.h"

using namespace model_writer;

namespace {

// Entries 0 and 4 are equal, so the mesh carries a duplicate vertex for the weld setting to meet.
const std::vector<Vertex> kQuad = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                                   {1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}};
// Together the faces use all six vertices; the third goes through 4, the twin of 0, instead of 0
// itself.
const std::vector<Face> kFaces = {{0, 1, 2, 0, 1}, {1, 3, 2, 5, 2}, {4, 5, 2, 0xFFFFFFFF, 0}};

// Positions in the result matter: main numbers the seed files by index and takes stream 0 for the
// one-block file.
std::vector<Bytes> Streams() {
    std::vector<Bytes> streams;
    {
        // One entry for each kQuad vertex. Entry 3 has lists twice as long as entry 0's (6, 4 and
        // 2 values against 3, 2 and 1), and the other four stay empty.
        std::vector<SkinEntry> skin(6);
        skin[0] = {{1, 2, 3}, {0, 4}, {1}};
        skin[3] = {{1, 1, 1, 2, 2, 2}, {1, 2, 3, 4}, {0.5f, 0.5f}};
        float f[4] = {1, 2, 3, 4};
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        StreamWriter w;
        w.Header()
            .Info(1, 2, 3)
            .Material(7)
            .Texture(1, "wexa.png")
            .Texture2(2, "b", 8, 8, f, matrix);
        w.Mesh(3, kQuad, kFaces, kSkin, NodeRecord{}, &skin);
        w.Ani2(3, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 6);
        w.Keys(3, 1, {{0, {}, {0, 0, 0, 1}}, {5, {}, {1, 0, 0, 0}}})
            .Keys(3, 2, {{5, {1, 2, 3}, {}}});
        w.Camera(4, 2).Light(5, kVertexAnim).End();
        streams.push_back(w.bytes());
    }
    {
        // This stream starts without a header and sends mesh 1 twice, the second time with no
        // vertices or faces.
        StreamWriter w;
        w.Mesh(1, kQuad, kFaces).Ani3(1, {}, {{1, 2, 3, 4, 5, 6}}, 2);
        w.MorphAnim(1, 9, {{1, 2, 3}, {4, 5, 6}}, 1).Keys(1, 0, {{2, {1, 2, 3}, {0, 0, 0, 1}}});
        w.Mesh(1, {}, {}, kNoGeometry).Ani3(1, {}, {{}, {}}, 0, 0).End();
        streams.push_back(w.bytes());
    }
    {
        // Neither header nor end here: raw bytes sit between two ordinary chunks, and the stream
        // simply stops after the mesh.
        StreamWriter w;
        w.Info(9, 9, 9).Raw({'J', 'U', 'N', 'K'}).Mesh(2, kQuad, kFaces);
        streams.push_back(w.bytes());
    }
    return streams;
}

bool Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    const bool ok = WriteFile(folder + "/" + name, bytes);
    if (!ok) std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <chunk stream folder> <file folder>\n", argv[0]);
        return 2;
    }
    // Write is called on the right of &=, so it runs even after a failure: one bad path doesn't
    // stop the remaining seeds, but the exit code still becomes 1.
    bool ok = true;
    const std::vector<Bytes> streams = Streams();
    for (size_t i = 0; i < streams.size(); ++i) {
        // The chunk stream target reads bit 0 of the first byte as the weld choice, so three
        // streams give six seeds.
        for (uint8_t weld : {0, 1}) {
            Bytes seed(1 + streams[i].size(), weld);  // the weld byte, then the stream
            std::copy(streams[i].begin(), streams[i].end(), seed.begin() + 1);
            ok &=
                Write(argv[1], "stream" + std::to_string(i) + "-weld" + std::to_string(weld), seed);
        }
        // No weld byte here, because the file target hands its whole input to LoadBytes.
        ok &= Write(argv[2], "chunked" + std::to_string(i), ChunkedFile(streams[i]));
    }
    ok &= Write(argv[2], "chunked-one-block", ChunkedFile(streams[0], streams[0].size()));
    ok &= Write(argv[2], "older-3dv10",
                Older3Dv10({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {{0, 1, 2}}));
    ok &= Write(argv[2], "older-b",
                OlderB({{3, 5, -2, 0x80FF}, {4, 5, -2, 0}, {3, 6, -2, 0}}, {{0, 1, 2}}));
    return ok ? 0 : 1;
}
