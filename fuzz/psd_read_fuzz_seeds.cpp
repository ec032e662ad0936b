// Writes seed files for psd_read_fuzzer into the folder named on the command line:
// documents of every compression, depth and model, with resources and layers.
#include <fstream>
#include <string>
#include <vector>

#include "codecs/psd_test_support.h"

using namespace PsdTest;

// Writes one 9 by 6 document for each entry of a table of mode, channel count, depth and
// compression. Each document is filled in, given its image resources and, on every second turn, a
// layer section, then serialised by the test helpers and saved under a running number.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string folder = argv[1];
    struct Kind {
        unsigned mode, channels, depth, compression;
    };
    const Kind kinds[] = {{3, 3, 8, 1}, {3, 4, 16, 1}, {3, 4, 8, 0}, {1, 1, 8, 1}, {1, 2, 16, 0},
                          {1, 1, 1, 0}, {3, 3, 8, 2},  {3, 4, 16, 3}, {1, 1, 8, 3}, {4, 4, 8, 1}};
    int n = 0;
    for (const Kind& k : kinds) {
        Document d;
        d.mode = k.mode;
        d.channels = k.channels;
        d.depth = k.depth;
        d.compression = k.compression;
        d.rows = 6;
        d.columns = 9;
        // The planes are generated from the document itself, so mode, channels, depth and size
        // must be set first.
        d.planes = patternPlanes(d);
        d.resources = resolutionResource(72);
        Bytes target;
        be16(target, 1);
        append(d.resources, resource(1024, target));
        Bytes version;
        be32(version, 1);
        version.push_back('1');
        append(version, unicode(u"W"));
        append(version, unicode(u"R"));
        be32(version, 1);
        append(d.resources, resource(1057, version));
        // n still holds this document's number here, as it is raised only when the file is named.
        // Seeds 0, 2, 4, 6 and 8 get layers, and seed4 is the only 16-bit one among them.
        if (n % 2 == 0)
            d.layerSection = layerSection(k.depth);
        const Bytes bytes = file(d);
        std::ofstream(folder + "/seed" + std::to_string(n++) + ".psd", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    return 0;
}
