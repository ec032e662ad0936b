// Writes the seeds of nitf_read_fuzzer into the directory given: files of both versions
// from the tests' writer (plain, multi-band, masked, JPEG-scanned, with LUTs, TREs and
// text segments), and, when gdal-bin is at hand, files written by gdal_translate.
#include <cstdlib>
#include <fstream>
#include <string>

#include "codecs/nitf_test_support.h"

namespace {

// Assembles NITF files with the tests' File and Image types and saves what bytes() returns. The
// loop writes a gray, an rgb and a masked file for each of the two versions, with the version in
// the name; one file with three georeferenced images follows. The last part runs only if the shell
// can start gdal_translate, and ignores the outcome of its commands, so a conversion that fails
// just leaves fewer seeds.
void save(const std::string& dir, const std::string& name, const std::string& bytes)
{
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

// Writes v as big-endian bytes, highest first: be(14, 4) gives 00 00 00 0E. bytes may be at most
// 4, since a larger shift would exceed the width of unsigned.
std::string be(unsigned v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string dir = argv[1];
    using NitfTest::File;
    using NitfTest::Image;
    for (bool v200 : {false, true}) {
        const std::string v = v200 ? "200" : "210";
        File f;
        f.v200 = v200;
        // Only the 2.00 file sets the downgrade field.
        f.downgrade = v200;
        Image gray;
        gray.data.assign(24, '\x10');
        gray.udid = NitfTest::tre("USERAA", "12345");
        gray.ixsh = NitfTest::tre("STDIDC", std::string(89, '0'));
        f.images.push_back(gray);
        f.texts.push_back(NitfTest::Text{});
        f.udhd = NitfTest::tre("RPFHDR", std::string(48, '\0'));
        f.xhd = NitfTest::tre("EXTTRE", "abc");
        save(dir, "gray" + v, f.bytes());

        File rgb;
        rgb.v200 = v200;
        Image colour;
        colour.irep = "RGB";
        colour.imode = 'P';
        colour.bands = {NitfTest::Band{"R", 0, 0, ""}, NitfTest::Band{"G", 0, 0, ""}, NitfTest::Band{"B", 0, 0, ""}};
        // Three bands take 72 bytes, three times the 24 of the single-band images.
        colour.data.assign(72, '\x20');
        rgb.images.push_back(colour);
        Image lut;
        lut.irep = "RGB/LUT";
        // Three tables of 4 entries make the 12 bytes of LUT data.
        lut.bands[0] = NitfTest::Band{"LU", 3, 4, std::string(12, '\x05')};
        lut.data.assign(24, '\x30');
        rgb.images.push_back(lut);
        save(dir, "rgb" + v, rgb.bytes());

        File masked;
        masked.v200 = v200;
        Image nm;
        nm.ic = "NM";
        nm.rows = 4, nm.columns = 12, nm.nbpr = 2;
        // The last two 4-byte values are the block offsets: 0 for the first block and 0xFFFFFFFF,
        // the NITF mark for a block that isn't stored, for the second.
        nm.data = be(14, 4) + be(4, 2) + be(0, 2) + be(8, 2) + be(0, 1) + be(0, 4) + be(0xFFFFFFFFu, 4) +
                  std::string(48, '\x40');
        masked.images.push_back(nm);
        Image jpeg;
        jpeg.ic = "C3";
        jpeg.rows = 4, jpeg.columns = 12, jpeg.nbpr = 2;
        // Two JPEG start-of-image markers, at bytes 0 and 22, with zeros between them: a scan for
        // block starts finds two, but neither holds a decodable image. The explicit length keeps
        // each marker at exactly two bytes.
        jpeg.data = std::string("\xFF\xD8", 2) + std::string(20, '\0') + std::string("\xFF\xD8", 2);
        masked.images.push_back(jpeg);
        save(dir, "masked" + v, masked.bytes());
    }
    // Placement and extensions: corners of each kind, an RPC00B model, ICHIPB and USE00A.
    {
        NitfTest::Rpc rpc;
        // Each rational function is divided by its denominator polynomial, so the constant term of
        // both denominators is set to 1.
        rpc.sampNum[1] = rpc.lineNum[2] = rpc.sampDen[0] = rpc.lineDen[0] = 1;
        // Each string is four corners of 15 characters, 60 in all. Its place must match the letter
        // in kinds, as the loop below pairs them by index.
        const std::string corners[] = {
            "360000N0800000W360000N0780000W354510N0780000W354510N0790000W",
            "184000004300000185000004300000185000004200000184000004200000",
            "18SUJ233710651918SUJ233710651918SUJ233710651918SUJ2337106519",
        };
        const char kinds[] = {'G', 'N', 'U'};
        File geo;
        for (int i = 0; i < 3; ++i) {
            Image image;
            image.data.assign(24, '\x11');
            NitfTest::setCorners(image, kinds[i], corners[i]);
            image.udid = NitfTest::tre("RPC00B", rpc.data()) + NitfTest::tre("ICHIPB", std::string(224, '0'));
            image.ixsh = NitfTest::tre("USE00A", std::string(107, '1'));
            geo.images.push_back(image);
        }
        save(dir, "geo210", geo.bytes());
    }
    // Files of an independent writer, when there is one.
    if (std::system("gdal_translate --version > /dev/null 2>&1") == 0) {
        std::string g = "P6 16 8 255\n";
        // 16 by 8 pixels of three bytes are the 384 bytes the PPM header promises. The values wrap
        // at 256, so i = 37 gives 3.
        for (int i = 0; i < 16 * 8 * 3; ++i)
            g += char(i * 7);
        save(dir, "source.ppm", g);
        // One file per entry, gdal0.ntf to gdal3.ntf: default options, JPEG, JPEG 2000, and a
        // single band with a text segment and a TRE.
        const char* options[] = {"", "-co IC=C3", "-co IC=C8", "-b 1 -co 'TEXT=DATA_0=HI' -co TRE=PIXTRE=abc"};
        int n = 0;
        for (const char* o : options)
            run(("gdal_translate -q -of NITF " + std::string(o) + " '" + dir + "/source.ppm' '" + dir +
                         "/gdal" + std::to_string(n++) + ".ntf' > /dev/null 2>&1"));
        // Removes the source picture and GDAL's side files, so that only NITF files stay in the
        // corpus. The wildcard stands outside the quotes for the shell to expand it.
        run(("rm -f '" + dir + "/source.ppm' '" + dir + "'/*.aux.xml"));
    }
    return 0;
}
