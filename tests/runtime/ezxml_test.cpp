// The XML parser and writer: the tree of a parse, decoding and escaping rules,
// DOCTYPE handling, building and cutting, and bounded work on hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/ezxml.h"

namespace {

// A parsed document over its own buffer (the tree points into it).
class Doc {
public:
    explicit Doc(std::string text) : buffer_(std::move(text)) { root_ = ezxml_parse_str(buffer_.data(), buffer_.size()); }
    // A copy would free the same tree a second time, and its tree would still point into the first
    // object's buffer.
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    // The destructor body runs before the members are destroyed, so the tree is freed while the
    // buffer it points into still exists.
    ~Doc() { ezxml_free(root_); }
    ezxml_t root() const { return root_; }
    // The cast relies on the root element sitting at the start of the larger root record, so it
    // holds for the root and for no other element.
    ezxml_root_t record() const { return reinterpret_cast<ezxml_root_t>(root_); }

private:
    std::string buffer_;
    ezxml_t root_;
};

// The writer returns a malloc'ed string that the caller must free, so it is copied and released
// here. A null result is recorded as a failure but still yields an empty string, which lets the
// calling test go on.
std::string written(ezxml_t xml)
{
    char* text = ezxml_toxml(xml);
    EXPECT_NE(text, nullptr);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// Maps a null element and an element without a name to the same word, so tables can state "no
// root" as ordinary text.
std::string name(ezxml_t xml) { return xml && xml->name ? xml->name : "(none)"; }

TEST(EzxmlTest, MixedContentTreeAndItsWrittenForm)
{
    Doc doc("<a x='1'>t<b/>u</a>");
    ezxml_t a = doc.root();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(name(a), "a");
    EXPECT_STREQ(ezxml_attr(a, "x"), "1");
    EXPECT_STREQ(a->txt, "tu");
    ezxml_t b = ezxml_child(a, "b");
    ASSERT_NE(b, nullptr);
    // The offset is the child's position in the parent's joined text: one character, "t", comes
    // before b. The writer needs it to put b back between "t" and "u", since txt holds only "tu".
    EXPECT_EQ(b->off, 1u);
    EXPECT_STREQ(b->txt, "");
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(written(a), "<a x=\"1\">t<b></b>u</a>");
    EXPECT_STREQ(ezxml_error(a), "");
}

TEST(EzxmlTest, TextAndAttributeDecoding)
{
    struct Case {
        const char* document;
        const char* text;       // of the root
        const char* attribute;  // value of v, or null
    };
    // References are decoded once, so "&amp;lt;" gives "&lt;" and not "<". Unknown or invalid ones
    // stay as written. In text, "\r\n" and a lone "\r" become "\n"; in an attribute a tab or line
    // end becomes one space, so "x\ty\r\nz\nw" reads "x y z w". Entities may use ones declared
    // later: e is "E" plus f, or "EF", and two references give "EFEF". The first declaration of a
    // name wins, and the predefined lt cannot be redeclared.
    const Case cases[] = {
        {"<a>&#x41;&lt;</a>", "A<", nullptr},
        {"<a>&#65;&#x42;&gt;&quot;&apos;&amp;</a>", "AB>\"'&", nullptr},
        {"<a>&foo; &#0; &#xZ; &#; &amp</a>", "&foo; &#0; &#xZ; &#; &amp", nullptr},
        {"<a>1\r\n2\r3\n</a>", "1\n2\n3\n", nullptr},
        {"<a>&#x1F600;&#233;</a>", "\xF0\x9F\x98\x80\xC3\xA9", nullptr},
        {"<a>&amp;lt;</a>", "&lt;", nullptr},
        {"<a v='x\ty\r\nz\nw'/>", "", "x y z w"},
        {"<a v=\"&lt;&#x20;&amp;\"/>", "", "< &"},
        {"<a v=\"it's\" w/>", "", "it's"},
        {"<!DOCTYPE a [<!ENTITY e \"E&f;\"><!ENTITY f \"F\">]><a v='&e;'>&e;&e;</a>", "EFEF", "EF"},
        {"<!DOCTYPE a [<!ENTITY e '&#38;#60;'>]><a>&e;</a>", "<", nullptr},
        {"<!DOCTYPE a [<!ENTITY % p 'P'><!ENTITY e 'x%p;y'>]><a>&e;</a>", "xPy", nullptr},
        {"<!DOCTYPE a [<!ENTITY e SYSTEM 'ext.xml'>]><a>&e;</a>", "&e;", nullptr},
        {"<!DOCTYPE a [<!ENTITY lt 'nope'><!ENTITY e 'one'><!ENTITY e 'two'>]><a>&lt;&e;</a>", "<one", nullptr},
        {"<a>x<![CDATA[<&amp;>]]>y</a>", "x<&amp;>y", nullptr},
        {"<a>x<!-- <b/> -->y</a>", "xy", nullptr},
    };
    for (const Case& c : cases) {
        Doc doc(c.document);
        EXPECT_EQ(name(doc.root()), "a") << c.document;
        EXPECT_STREQ(doc.root()->txt, c.text) << c.document;
        if (c.attribute) {
            EXPECT_STREQ(ezxml_attr(doc.root(), "v"), c.attribute) << c.document;
        }
    }
    Doc noValue("<a w/>");
    // An attribute written without a value reads as an empty string, which keeps it distinct from
    // an absent one, for which the lookup returns null.
    EXPECT_STREQ(ezxml_attr(noValue.root(), "w"), "");
}

TEST(EzxmlTest, WritingEscapesTextAndAttributes)
{
    ezxml_t root = ezxml_new("r");
    ezxml_set_attr(root, "v", "a\tb\nc\rd\"e&f<g>");
    ezxml_set_txt(root, "1&2<3>4\r5\"6\n7\t");
    // Tab, line feed and carriage return are escaped in the attribute because a parser would turn
    // the raw characters into spaces. In text only the carriage return needs it, as it would read
    // back as "\n"; quote, tab and line feed stay raw there.
    EXPECT_EQ(written(root), "<r v=\"a&#x9;b&#xA;c&#xD;d&quot;e&amp;f&lt;g&gt;\">1&amp;2&lt;3&gt;4&#xD;5\"6\n7\t</r>");
    ezxml_free(root);

    // What is written reads back to the same values.
    Doc doc("<r v=\"a&#x9;b&#xA;c&#xD;d&quot;e&amp;f&lt;g&gt;\">1&amp;2&lt;3&gt;4&#xD;5</r>");
    EXPECT_STREQ(ezxml_attr(doc.root(), "v"), "a\tb\nc\rd\"e&f<g>");
    EXPECT_STREQ(doc.root()->txt, "1&2<3>4\r5");
}

TEST(EzxmlTest, PathLookupWithTheMinusOneSentinel)
{
    Doc doc("<storage><image><component n='0'/><component n='1'/><component n='2'/></image><image/></storage>");
    // The arguments are pairs of name and index, closed by -1. This call goes to the first image,
    // then to its third component, whose n is "2".
    ezxml_t third = ezxml_get(doc.root(), "image", 0, "component", 2, -1);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(ezxml_attr(third, "n"), "2");
    // Index 3 is past the last of three components, and the second image has no component at all;
    // both paths end in null.
    EXPECT_EQ(ezxml_get(doc.root(), "image", 0, "component", 3, -1), nullptr);
    EXPECT_EQ(ezxml_get(doc.root(), "image", 1, "component", 0, -1), nullptr);
    EXPECT_STREQ(ezxml_attr(ezxml_get(doc.root(), "image", 0, "component", -1), "n"), "0")
        << "a negative index gives the first child of that name";
    // A null name ends the path as well, and an empty name returns the element reached so far,
    // here the root itself.
    EXPECT_EQ(ezxml_get(doc.root(), "image", 0, nullptr), ezxml_child(doc.root(), "image"));
    EXPECT_EQ(ezxml_get(doc.root(), "", 0), doc.root());
    // The attr array alternates names and values, so attr[1] is the value of the first attribute.
    // Comparing with a std::string compares the characters, not the pointers.
    EXPECT_EQ(ezxml_idx(ezxml_child(ezxml_child(doc.root(), "image"), "component"), 1)->attr[1], std::string("1"));
    // Here -1 simply finds nothing, whereas the path lookup takes a negative index as its end
    // marker.
    EXPECT_EQ(ezxml_idx(doc.root(), -1), nullptr);
}

TEST(EzxmlTest, MalformedInputKeepsWhatWasParsed)
{
    struct Case {
        const char* document;
        const char* root;      // name of the root element, "(none)" when there is none
        const char* children;  // names of the root's children in document order
    };
    // Parsing stops at the first error and keeps the elements opened before it. In
    // "<a><b></c></a>" the wrong end tag comes after b was opened, so b stays; in "<a><b
    // x=1/></a>" the unquoted value fails before b is added. Errors inside the DOCTYPE come before
    // the root tag and leave a root without a name. Entities that refer to themselves, directly or
    // through another, are such errors even when the content never uses them.
    const Case cases[] = {
        {"<a><b>", "a", "b"},
        {"<a><b></c></a>", "a", "b"},
        {"<a/><b/>", "a", ""},
        {"<a x='1></a>", "(none)", ""},
        {"<a><b x=1/></a>", "a", ""},
        {"<a><b", "a", ""},
        {"<a><!-- open</a>", "a", ""},
        {"<a><![CDATA[x</a>", "a", ""},
        {"<a><?pi</a>", "a", ""},
        {"<a>< b/></a>", "a", ""},
        {"no tags at all", "(none)", ""},
        {"", "(none)", ""},
        {"<!DOCTYPE a [<!ATTLIST a x>]><a/>", "(none)", ""},
        {"<!DOCTYPE a [<!ATTLIST a x CDATA #BOGUS>]><a/>", "(none)", ""},
        {"<!DOCTYPE a [<!ATTLIST a q=\"1\" CDATA 'x'>]><a/>", "(none)", ""},  // found by fuzzing
        {"<!DOCTYPE a [<!ENTITY x '&y;'><!ENTITY y '&x;'>]><a/>", "(none)", ""},
        {"<!DOCTYPE a [<!ENTITY x '&x;'>]><a/>", "(none)", ""},
        {"<!DOCTYPE a [ <!ENTITY x 'y'> ", "(none)", ""},
    };
    for (const Case& c : cases) {
        Doc doc(c.document);
        // Even an empty document gives a root record, so "(none)" in the table means a root
        // without a name, not a null pointer.
        ASSERT_NE(doc.root(), nullptr) << c.document;
        EXPECT_EQ(name(doc.root()), c.root) << c.document;
        std::string children;
        // The ordered link runs through children of different names in document order; next links
        // only siblings of the same name and would miss some.
        for (ezxml_t k = doc.root()->child; k; k = k->ordered)
            children += name(k);
        EXPECT_EQ(children, c.children) << c.document;
        // The error text is empty for these rows too, so a caller learns of a stopped parse from
        // the tree alone.
        EXPECT_STREQ(ezxml_error(doc.root()), "") << c.document;
    }
    // The explicit length 12 (3 + 1 + 4 + 4) is needed because the constructor without it would
    // stop at the zero byte and drop the rest from the test.
    Doc zeroByte(std::string("<a>\0<b/></a>", 12));
    EXPECT_EQ(name(zeroByte.root()), "a") << "the text ends at its first zero byte";
    EXPECT_EQ(zeroByte.root()->child, nullptr);
    // The temporary Doc lives until the end of the full expression, so the tree still exists while
    // it is written.
    EXPECT_EQ(written(Doc("").root()), "");
    EXPECT_EQ(written(nullptr), "");
    EXPECT_STREQ(ezxml_error(nullptr), "");
}

TEST(EzxmlTest, Utf16WithByteOrderMarkParsesLikeUtf8)
{
    const std::u16string text = u"<a x='\u00e9'>t\U0001F600<b/>u</a>";
    for (bool bigEndian : {false, true}) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            // Each 16-bit unit is split by shifting, so the bytes come out the same on a host of
            // either byte order. The emoji takes two units, a surrogate pair.
            const char lo = char(unit & 0xFF), hi = char(unit >> 8);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        Doc doc(bytes);
        EXPECT_EQ(name(doc.root()), "a");
        EXPECT_STREQ(ezxml_attr(doc.root(), "x"), "\xC3\xA9");
        EXPECT_STREQ(doc.root()->txt, "t\xF0\x9F\x98\x80u");
        ASSERT_NE(ezxml_child(doc.root(), "b"), nullptr);
        // Offsets count UTF-8 bytes after conversion: "t" takes one and the emoji four, so b is at
        // 5, not at 2 characters or 3 UTF-16 units.
        EXPECT_EQ(ezxml_child(doc.root(), "b")->off, 5u);
        EXPECT_NE(doc.record()->u, nullptr) << "the conversion is owned by the root";
    }
}

TEST(EzxmlTest, DoctypeDefaultsAndTokenizedAttributes)
{
    // CDATA values keep their spaces, while NMTOKENS and enumerated values are trimmed and inner
    // runs of spaces collapse to one: "  p   q  " becomes "p q" and " one " becomes "one".
    // #REQUIRED and #IMPLIED supply no default, so r and i read as null.
    Doc doc(
        "<!DOCTYPE a [\n"
        "  <!-- declarations -->\n"
        "  <!ELEMENT a ANY>\n"
        "  <!ATTLIST a d CDATA \"def\" t NMTOKENS '  x   y ' r CDATA #REQUIRED f CDATA #FIXED 'fix'\n"
        "              e (one|two) 'two' i ID #IMPLIED>\n"
        "  <?inside subset?>\n"
        "]>\n"
        "<a t=\"  p   q  \" e=' one '><a/></a>");
    ezxml_t a = doc.root();
    EXPECT_STREQ(ezxml_attr(a, "d"), "def");
    EXPECT_STREQ(ezxml_attr(a, "t"), "p q");
    EXPECT_STREQ(ezxml_attr(a, "e"), "one");
    EXPECT_STREQ(ezxml_attr(a, "f"), "fix");
    EXPECT_EQ(ezxml_attr(a, "r"), nullptr);
    EXPECT_EQ(ezxml_attr(a, "i"), nullptr);
    EXPECT_EQ(ezxml_attr(a, "undeclared"), nullptr);
    EXPECT_STREQ(ezxml_attr(ezxml_child(a, "a"), "d"), "def") << "defaults apply to every element of the tag";
    EXPECT_STREQ(ezxml_pi(a, "inside")[0], "subset");
    // Attributes present in the tag are written first and the defaults after them in declaration
    // order. The inner element has only defaults, hence d, t, f, e, with its t normalized from "
    // x   y " to "x y".
    EXPECT_EQ(written(a), "<?inside subset?>\n<a t=\"p q\" e=\"one\" d=\"def\" f=\"fix\"><a d=\"def\" t=\"x y\" f=\"fix\" e=\"two\"></a></a>");
}

TEST(EzxmlTest, ParameterReferenceEndsTheSubsetUnlessStandalone)
{
    // The reference to ext names an external entity whose declarations are not read. Those could
    // change what follows, so later declarations are ignored unless the document says it is
    // standalone.
    const char* subset = "[<!ENTITY % ext SYSTEM 'x.dtd'> %ext; <!ENTITY later 'L'><!ATTLIST a d CDATA 'D'>]>";
    Doc dependent(std::string("<!DOCTYPE a ") + subset + "<a>&later;</a>");
    // The declaration of later was skipped, so its reference stays as literal text.
    EXPECT_STREQ(dependent.root()->txt, "&later;");
    EXPECT_EQ(ezxml_attr(dependent.root(), "d"), nullptr);

    Doc standalone(std::string("<?xml version='1.0' standalone='yes'?><!DOCTYPE a ") + subset + "<a>&later;</a>");
    EXPECT_EQ(standalone.record()->standalone, 1);
    EXPECT_STREQ(standalone.root()->txt, "L");
    EXPECT_STREQ(ezxml_attr(standalone.root(), "d"), "D");
}

TEST(EzxmlTest, ProcessingInstructionsKeepTheirPlace)
{
    Doc doc("<?xml version=\"1.0\"?><?app one?><?empty?><a><?app two?>x</a><?app three?>");
    // The result is a null-terminated list of the contents for one target, gathered from before,
    // inside and after the root in document order.
    const char** app = ezxml_pi(doc.root(), "app");
    ASSERT_NE(app[0], nullptr);
    EXPECT_STREQ(app[0], "one");
    EXPECT_STREQ(app[1], "two");
    EXPECT_STREQ(app[2], "three");
    EXPECT_EQ(app[3], nullptr);
    EXPECT_EQ(ezxml_pi(doc.root(), "xml")[0], nullptr) << "the declaration is not recorded";
    EXPECT_EQ(ezxml_pi(doc.root(), "none")[0], nullptr);
    EXPECT_EQ(doc.record()->standalone, 0);
    // Only the side of the root is kept: "two" stood inside the element and is written after its
    // end tag, in front of "three".
    EXPECT_EQ(written(doc.root()), "<?app one?>\n<?empty?>\n<a>x</a>\n<?app two?>\n<?app three?>");
}

TEST(EzxmlTest, BuildingInsertingAndCutting)
{
    ezxml_t root = ezxml_new("r");
    ezxml_set_txt(root, "0123456789");
    // The last argument is an offset into the parent's text, and siblings are kept sorted by it,
    // whatever the order of the calls.
    ezxml_t b1 = ezxml_add_child(root, "b", 5);
    ezxml_t c1 = ezxml_add_child(root, "c", 7);
    ezxml_t b0 = ezxml_add_child(root, "b", 2);  // before everything: new first child
    ezxml_t d = ezxml_add_child(root, "d", 5);   // ties go after
    ASSERT_TRUE(b1 && c1 && b0 && d);
    EXPECT_EQ(root->child, b0);
    EXPECT_EQ(ezxml_child(root, "b"), b0);
    EXPECT_EQ(b0->next, b1);
    EXPECT_EQ(ezxml_child(root, "c"), c1);
    EXPECT_EQ(ezxml_child(root, "d"), d);
    // Offsets 2, 5, 5 and 7 cut the ten digits into "01", "234", "56" and "789"; b and d share
    // offset 5, so no text stands between them.
    EXPECT_EQ(written(root), "<r>01<b></b>234<b></b><d></d>56<c></c>789</r>");

    ezxml_t a = ezxml_add_child(root, "a", 0);  // a new name before all the others
    EXPECT_EQ(root->child, a);
    // A new first child of another name must not hide the names already there, so the lookups by
    // name are repeated after the change.
    EXPECT_EQ(ezxml_child(root, "b"), b0);
    EXPECT_EQ(written(root), "<r><a></a>01<b></b>234<b></b><d></d>56<c></c>789</r>");

    // Cutting hands the element to the caller: a is freed by hand below, and b0 is put back under
    // another parent.
    EXPECT_EQ(ezxml_cut(a), a);
    EXPECT_EQ(ezxml_cut(b0), b0);
    EXPECT_EQ(root->child, b1) << "the next b takes the first place";
    EXPECT_EQ(ezxml_child(root, "b"), b1);
    EXPECT_EQ(ezxml_child(root, "c"), c1);
    EXPECT_EQ(ezxml_child(root, "d"), d);
    // Cutting removes elements only. The parent's text stays whole, and the remaining offsets are
    // still valid.
    EXPECT_EQ(written(root), "<r>01234<b></b><d></d>56<c></c>789</r>");
    EXPECT_EQ(written(b0), "<b></b>") << "a cut element writes on its own";

    // From here b0 belongs to c1 and is freed along with the root, so it must not be freed
    // separately.
    ezxml_insert(b0, c1, 0);
    EXPECT_EQ(written(root), "<r>01234<b></b><d></d>56<c><b></b></c>789</r>");
    ezxml_free(a);
    ezxml_free(d);  // still linked: freeing detaches it first
    EXPECT_EQ(ezxml_child(root, "d"), nullptr);
    EXPECT_EQ(written(root), "<r>01234<b></b>56<c><b></b></c>789</r>");
    ezxml_free(root);
}

TEST(EzxmlTest, SettingAndRemovingAttributes)
{
    ezxml_t root = ezxml_new("r");
    ezxml_set_attr(root, "key", "one");
    EXPECT_STREQ(ezxml_attr(root, "key"), "one");
    // Setting an existing name replaces the value in place, so key stays in front of other in the
    // written form.
    ezxml_set_attr(root, "key", "two");
    ezxml_set_attr(root, "other", "3");
    EXPECT_EQ(written(root), "<r key=\"two\" other=\"3\"></r>");
    ezxml_set_attr(root, "key", nullptr);
    EXPECT_EQ(ezxml_attr(root, "key"), nullptr);
    EXPECT_EQ(written(root), "<r other=\"3\"></r>");
    ezxml_set_attr(root, "other", nullptr);
    // Removing a name that is not there changes nothing, even when no attributes are left.
    ezxml_set_attr(root, "absent", nullptr);
    EXPECT_EQ(written(root), "<r></r>");
    ezxml_free(root);

    Doc doc("<a x='1' y='2'/>");
    // A parsed element starts with attributes that point into the document's buffer; removing one
    // and adding another must work on that list too.
    ezxml_set_attr(doc.root(), "x", nullptr);
    ezxml_set_attr(doc.root(), "z", "3");
    EXPECT_EQ(written(doc.root()), "<a y=\"2\" z=\"3\"></a>");
}

// With EZXML_DUP the tree owns the caller's malloc'ed strings: it frees them with
// the element, when the pair is replaced and when it is removed (the sanitizer
// build's leak check sees any that are lost or freed twice).
TEST(EzxmlTest, DupFlagHandsTheStringsToTheTree)
{
    ezxml_t root = ezxml_new("r");
    // Setting the flag returns the element, so it can wrap the argument of the call that it
    // applies to.
    ASSERT_EQ(ezxml_set_attr(ezxml_set_flag(root, EZXML_DUP), strdup("key"), strdup("one")), root);
    EXPECT_EQ(root->flags & EZXML_DUP, 0) << "the flag holds for one call";
    EXPECT_STREQ(ezxml_attr(root, "key"), "one");

    // Replacing frees the old pair; the new one is owned in turn.
    ezxml_set_attr(ezxml_set_flag(root, EZXML_DUP), strdup("key"), strdup("two"));
    EXPECT_STREQ(ezxml_attr(root, "key"), "two");
    // A plain replacement keeps the owned name and frees the owned value.
    ezxml_set_attr(root, "key", "three");
    EXPECT_STREQ(ezxml_attr(root, "key"), "three");
    // At this point the name is heap memory and the value a literal, so ownership has to be
    // tracked for the two separately: freeing "three" would be invalid.
    ezxml_set_attr(ezxml_set_flag(root, EZXML_DUP), strdup("key"), strdup("four"));

    ezxml_set_attr(ezxml_set_flag(root, EZXML_DUP), strdup("gone"), strdup("x"));
    ezxml_set_attr(root, "gone", nullptr);  // removal frees both
    ezxml_set_attr(ezxml_set_flag(root, EZXML_DUP), strdup("absent"), nullptr);  // nothing to remove: name freed
    ezxml_set_attr(ezxml_set_flag(root, EZXML_DUP), strdup("kept"), strdup("5"));
    EXPECT_EQ(written(root), "<r key=\"four\" kept=\"5\"></r>");
    // Passing the tree's own value back keeps it alive.
    ezxml_set_attr(root, "kept", ezxml_attr(root, "kept"));
    EXPECT_STREQ(ezxml_attr(root, "kept"), "5");
    ezxml_free(root);  // frees the rest
}

// Entity expansion is capped: a "billion laughs" document stops like other
// malformed input, quickly, and the tree holds none of the expansion.
TEST(EzxmlTest, EntityBombsStopTheParse)
{
    // Each level holds ten references to the level below, so lol9 stands for 10^9 copies of "lol",
    // about 3 GB. It is used in an attribute and in text, since both expand entities.
    std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol 'lol'>";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "'>";
    }
    laughs += "]><lolz a='&lol9;'>&lol9;</lolz>";

    // No nesting here: 200 references to 100,000 characters make 20 million, so a limit on depth
    // alone would not catch it.
    std::string wide = "<!DOCTYPE w [<!ENTITY big '" + std::string(100000, 'x') + "'>]><w>";
    for (int i = 0; i < 200; ++i)
        wide += "&big;";
    wide += "</w>";

    // A chain of 40 entities that would yield a single "x" tests nesting depth, not size.
    std::string deep = "<!DOCTYPE d [<!ENTITY e0 'x'>";
    for (int i = 1; i <= 40; ++i)
        deep += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
    deep += "]><d>&e40;</d>";

    // Parameter entities expand while the declarations are read, so this one grows towards 10^10
    // characters although the content refers to nothing.
    std::string parameters = "<!DOCTYPE p [<!ENTITY % p0 'xxxxxxxxxx'>";
    for (int i = 1; i <= 9; ++i) {
        parameters += "<!ENTITY % p" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            parameters += "%p" + std::to_string(i - 1) + ";";
        parameters += "'>";
    }
    parameters += "]><p/>";

    for (const std::string* bomb : {&laughs, &wide, &deep, &parameters}) {
        const auto start = std::chrono::steady_clock::now();
        Doc doc(*bomb);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // An unchecked expansion runs for hours; a checked one takes well under a second, and the
        // bound leaves room for sanitizer builds on a loaded machine.
        EXPECT_LT(seconds, 30.0);
        ASSERT_NE(doc.root(), nullptr);
        EXPECT_EQ(ezxml_child(doc.root(), "x"), nullptr);
        EXPECT_LT(std::string(doc.root()->txt).size(), size_t(1) << 20) << bomb->substr(0, 20);
    }
    // The same shapes within the limits expand normally.
    Doc fine("<!DOCTYPE f [<!ENTITY a 'ab'><!ENTITY b '&a;&a;'><!ENTITY c '&b;&b;'>]><f>&c;</f>");
    // The text doubles at each step: a is "ab", b is "abab" and c has eight characters.
    EXPECT_STREQ(fine.root()->txt, "abababab");
}

// Nothing recurses on the document's shape, and appends cost constant time.
TEST(EzxmlTest, DeepAndWideDocumentsStayCheap)
{
    const int depth = 100000;
    std::string deep;
    for (int i = 0; i < depth; ++i)
        deep += "<e>";
    deep += "x";
    for (int i = 0; i < depth; ++i)
        deep += "</e>";
    // The inner blocks destroy each Doc before the clock is read again, so freeing the trees
    // counts towards the time as well.
    const auto start = std::chrono::steady_clock::now();
    {
        Doc doc(deep);
        ezxml_t e = doc.root();
        // Counting starts at 1 for the root, so the loop ends at exactly the number of opened
        // tags.
        int levels = 1;
        while (e->child) {
            e = e->child;
            ++levels;
        }
        EXPECT_EQ(levels, depth);
        EXPECT_STREQ(e->txt, "x");
        // The input has no attributes or self-closed tags, so the written form must match it
        // character for character.
        EXPECT_EQ(written(doc.root()), deep);
    }
    std::string wide = "<w>";
    for (int i = 0; i < 50000; ++i)
        wide += "<n" + std::to_string(i) + "/>t";
    wide += "</w>";
    {
        Doc doc(wide);
        EXPECT_NE(ezxml_child(doc.root(), "n49999"), nullptr);
        // One "t" follows each element, so 49,999 of them come before the last one. Distinct names
        // also make the list of names as long as the list of children.
        EXPECT_EQ(ezxml_child(doc.root(), "n49999")->off, 49999u);
        EXPECT_EQ(std::string(doc.root()->txt).size(), 50000u);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
}

TEST(EzxmlTest, SecondEntryPairIsTheSameParser)
{
    std::string text = "<a><b>1</b><b>2</b></a>";
    // The tree points into the text, so the string must stay alive and unchanged until the tree is
    // freed below.
    ezxml_t root = bzxml_parse_str(text.data(), text.size());
    ezxml_t b = ezxml_child(root, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(ezxml_next(b)->txt, "2");
    EXPECT_EQ(ezxml_next(ezxml_next(b)), nullptr);
    bzxml_free(root);
    // Freeing null is accepted and does nothing.
    bzxml_free(nullptr);
}

}  // namespace
