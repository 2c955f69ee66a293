#include "core/Validation.h"

#include "core/CenterError.h"
#include "tests/support/CenterErrorMatcher.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = CenterError::Kind;

const char* const unsupportedFormat = "发布清单格式不受支持。";
const char* const invalidProduct = "发布清单中有无效的产品信息。";
const char* const invalidVersion = "发布清单版本号无效。";
const char* const invalidArtifact = "安装包的地址、大小或校验值无效。";
const char* const insecureAddress = "更新地址必须使用 HTTPS，且不能包含用户名或密码。";

// "" for a change the rules accept, otherwise the sentence that refuses it.
template <typename Change> struct Row {
    const char* what;
    Change change;
    std::string sentence;
};

class CatalogValidation : public ::testing::Test {
  protected:
    ReleaseArtifact artifact{"https://downloads.example.com/audio.zip", std::string(64, 'c'), 1024,
                             ArtifactFormat::zip};
    CenterRelease release{"1.2", "45", "", {}, artifact};
    CenterProduct product{"audio", "local.soundlink", "回响工坊", "音频", "", "", {}, "13.0",
                          release};

    static CenterCatalog catalogOf(std::vector<CenterProduct> products) {
        return {1, "now", std::move(products)};
    }
    static void expectOutcome(const std::function<void()>& validate, const std::string& sentence) {
        if (sentence.empty()) {
            EXPECT_NO_THROW(validate());
        } else {
            EXPECT_THAT(validate, ThrowsCenterError(Kind::invalid, sentence));
        }
    }
};

TEST_F(CatalogValidation, TheShapeOfTheCatalogAndDuplicatesComeBeforeAnyProductRule) {
    std::vector<CenterProduct> tooMany(101, product);
    for (std::size_t i = 0; i < tooMany.size(); ++i) {
        tooMany[i].id = "p" + std::to_string(i);
        tooMany[i].bundleID = "com.example.p" + std::to_string(i);
    }
    const std::vector<CenterProduct> hundred(tooMany.begin(), tooMany.end() - 1);
    CenterProduct malformed = product;
    malformed.name = "";
    CenterProduct sameID = product;
    sameID.bundleID = "com.example.other";
    CenterProduct sameBundle = product;
    sameBundle.id = "other";
    for (const auto& [what, catalog, sentence] : std::vector<Row<CenterCatalog>>{
             {"no products", catalogOf({}), unsupportedFormat},
             {"100 products", catalogOf(hundred), ""},
             {"101 products", catalogOf(tooMany), unsupportedFormat},
             {"same id", catalogOf({malformed, sameID}), unsupportedFormat},
             {"same bundle", catalogOf({malformed, sameBundle}), unsupportedFormat}}) {
        SCOPED_TRACE(what);
        expectOutcome([&] { CenterCore::validateCatalog(catalog); }, sentence);
    }
}

TEST_F(CatalogValidation, ProductsHaveTheirShapesAndReleasesNumericVersions) {
    using Change = std::function<void(CenterProduct&)>;
    std::string chinese120;
    // A flag is one user-perceived character made of two code points.
    std::string flags120;
    for (int i = 0; i < 120; ++i) {
        chinese120 += "澄";
        flags120 += "🇨🇳";
    }
    std::vector<Row<Change>> rows = {
        {"preview with release", [](auto& p) { p.id = "effects"; },
         "幻彩工坊目前仅为界面预览，不能包含安装或更新版本。"},
        {"preview without release",
         [](auto& p) {
             p.id = "effects";
             p.release.reset();
         },
         ""},
        {"one-letter id", [](auto& p) { p.id = "a"; }, ""},
        {"64-letter id", [](auto& p) { p.id = "a" + std::string(63, '-'); }, ""},
        {"3-letter bundle", [](auto& p) { p.bundleID = "abc"; }, ""},
        {"2-letter bundle", [](auto& p) { p.bundleID = "ab"; }, invalidProduct},
        {"dot bundle", [](auto& p) { p.bundleID = ".abc"; }, invalidProduct},
        {"long bundle", [](auto& p) { p.bundleID = "a" + std::string(201, 'b'); }, invalidProduct},
        {"120 characters", [&](auto& p) { p.name = chinese120; }, ""},
        {"121 characters", [&](auto& p) { p.name = chinese120 + "光"; }, invalidProduct},
        {"120 flags", [&](auto& p) { p.name = flags120; }, ""},
        {"empty build", [](auto& p) { p.release->build = ""; }, invalidVersion},
        {"beta version", [](auto& p) { p.release->version = "1.2-beta"; }, invalidVersion},
        {"http artifact",
         [](auto& p) { p.release->artifact->url = "http://downloads.example.com/audio.zip"; },
         insecureAddress},
    };
    for (std::string id : {"Audio", "1audio", "audio\n", "au_dio", ""}) {
        rows.push_back({"id", [id](auto& p) { p.id = id; }, invalidProduct});
    }
    rows.push_back({"id", [](auto& p) { p.id = "a" + std::string(64, 'b'); }, invalidProduct});
    for (std::string name : {"", "a/b", "a\\b"}) {
        rows.push_back({"name", [name](auto& p) { p.name = name; }, invalidProduct});
    }
    for (std::string minOS : {"14", "14.0", "10.15.7"}) {
        rows.push_back({"minOS", [minOS](auto& p) { p.minOS = minOS; }, ""});
    }
    for (std::string minOS : {"14.x", "14.", ""}) {
        rows.push_back({"minOS", [minOS](auto& p) { p.minOS = minOS; }, invalidProduct});
    }
    for (const Row<Change>& row : rows) {
        CenterProduct changed = product;
        row.change(changed);
        SCOPED_TRACE(std::string(row.what) + " " + changed.id + " " + changed.name);
        expectOutcome([&] { CenterCore::validateCatalog(catalogOf({changed})); }, row.sentence);
    }
}

TEST_F(CatalogValidation, ArtifactsNeedAPlausibleSizeAndAWellFormedDigest) {
    using Change = std::function<void(ReleaseArtifact&)>;
    std::vector<Row<Change>> rows = {
        {"negative", [](auto& a) { a.byteCount = -1; }, invalidArtifact},
        {"20 GiB + 1", [](auto& a) { a.byteCount = 21474836481LL; }, invalidArtifact},
        {"20 GiB", [](auto& a) { a.byteCount = 21474836480LL; }, ""},
        {"upper-case digest", [](auto& a) { a.sha256 = std::string(64, 'F'); }, ""},
        {"space in host", [](auto& a) { a.url = "https://exa mple.com/a.zip"; }, invalidArtifact},
    };
    for (std::string digest : {std::string(63, 'a'), std::string(65, 'a'),
                               std::string(63, 'a') + "g", std::string(64, 'a') + "\n"}) {
        rows.push_back({"digest", [digest](auto& a) { a.sha256 = digest; }, invalidArtifact});
    }
    for (const Row<Change>& row : rows) {
        SCOPED_TRACE(row.what);
        ReleaseArtifact changed = artifact;
        row.change(changed);
        expectOutcome([&] { CenterCore::validateArtifact(changed); }, row.sentence);
    }
}

// Both HTTPS rules read one parse of the text, so the settings fields take exactly what the
// transport takes, a fragment aside; the odd hosts and escapes below are where they once parted.
TEST(AddressValidation, OnlyHTTPSWithAHostAndWithoutCredentialsTheTransportAlsoWithoutFragment) {
    const auto expectRule = [](const char* address, bool settings, bool transport) {
        EXPECT_EQ(CenterCore::isHTTPSAddress(address), settings) << address;
        if (transport) {
            EXPECT_NO_THROW(CenterCore::validateHTTPS(address)) << address;
        } else {
            EXPECT_THAT([&] { CenterCore::validateHTTPS(address); },
                        ThrowsCenterError(Kind::invalid, insecureAddress))
                << address;
        }
    };
    for (const char* address :
         {"HTTPS://Example.COM:8443/a.zip?sig=1&x=%20", "https://127.0.0.1:4433/catalog.json",
          "https://[::1]/a", "https://example.com", "https://ex%41mple.com/a",
          "https://-example.com/a", "https://example..com/a"}) {
        expectRule(address, true, true);
    }
    for (const char* address : {"https://example.com/a.zip#top", "https://example.com/a#"}) {
        expectRule(address, true, false);
    }
    for (const char* address :
         {"http://example.com/a.zip", "ftp://example.com/a.zip", "file:///etc/passwd",
          "https://user@example.com/a", "https://user:secret@example.com/a",
          "https://:secret@example.com/a", "https://@example.com/a", "https://:@example.com/a",
          "https:///a.zip", "https:example.com/a", "example.com/a.zip", "//example.com/a.zip"}) {
        expectRule(address, false, false);
    }
    for (const char* address :
         {"", "https://exa mple.com/", "https://example.com/%zz",
          "https://127.0.0.1:70000/catalog.json", "https://127.0.0.1:port/catalog.json",
          "https://127.0.0.1:-1/catalog.json", "https://[v1.x]/a", "https://例子.测试/a",
          "https://example.com/路径"}) {
        expectRule(address, false, false);
    }
}

} // namespace
