#include "core/Validation.h"

#include "core/CenterError.h"
#include "core/Registry.h"

#include <gtest/gtest.h>

namespace {

const char* const unsupportedFormat = "发布清单格式不受支持。";
const char* const invalidProduct = "发布清单中有无效的产品信息。";
const char* const invalidVersion = "发布清单版本号无效。";
const char* const invalidArtifact = "安装包的地址、大小或校验值无效。";
const char* const artifactTooLarge = "安装包超过 20 GiB 的上限。";
const char* const insecureAddress = "更新地址必须使用 HTTPS，且不能包含用户名或密码。";
const char* const malformedAddress = "更新地址的格式无效。";
const char* const invalidPort = "更新地址中的端口号无效。";
const char* const unregistered = "发布清单包含未授权的软件标识。";

// The sentence of the CenterError::invalid that `action` throws, or "" when it passes.
template <typename Action> std::string rejection(Action action) {
    try {
        action();
    } catch (const CenterError& error) {
        EXPECT_EQ(error.kind(), CenterError::Kind::invalid);
        return error.what();
    }
    return "";
}

class CatalogValidation : public ::testing::Test {
  protected:
    ReleaseArtifact artifact{"https://downloads.example.com/audio.zip", std::string(64, 'c'), 1024,
                             ArtifactFormat::zip};
    CenterProduct product{"audio",
                          "local.soundlink",
                          "回响工坊",
                          "音频",
                          "",
                          "",
                          {},
                          "13.0",
                          CenterRelease{"1.2", "45", "", {}, artifact}};

    CenterCatalog catalogOf(std::vector<CenterProduct> products) const {
        return {1, "now", std::move(products)};
    }
    std::string catalogRejection(const CenterCatalog& catalog) const {
        return rejection([&] { CenterCore::validateCatalog(catalog); });
    }
    std::string productRejection(const CenterProduct& changed) const {
        return catalogRejection(catalogOf({changed}));
    }
    CenterProduct numbered(int i) const {
        CenterProduct p = product;
        p.id = "p" + std::to_string(i);
        p.bundleID = "com.example.p" + std::to_string(i);
        return p;
    }
};

TEST_F(CatalogValidation, TheShapeOfTheCatalogComesFirst) {
    CenterCatalog v2 = catalogOf({product});
    v2.schemaVersion = 2;
    EXPECT_EQ(catalogRejection(v2), unsupportedFormat);
    EXPECT_EQ(catalogRejection(catalogOf({})), unsupportedFormat);

    std::vector<CenterProduct> hundred;
    for (int i = 0; i < 100; ++i) {
        hundred.push_back(numbered(i));
    }
    EXPECT_EQ(catalogRejection(catalogOf(hundred)), "");
    hundred.push_back(numbered(100));
    EXPECT_EQ(catalogRejection(catalogOf(hundred)), unsupportedFormat);
}

TEST_F(CatalogValidation, DuplicateIdentifiersFailBeforeAnyProductRule) {
    CenterProduct malformed = product;
    malformed.name = "";
    CenterProduct sameID = product;
    sameID.bundleID = "com.example.other";
    EXPECT_EQ(catalogRejection(catalogOf({malformed, sameID})), unsupportedFormat);
    CenterProduct sameBundle = product;
    sameBundle.id = "other";
    EXPECT_EQ(catalogRejection(catalogOf({malformed, sameBundle})), unsupportedFormat);
}

TEST_F(CatalogValidation, APreviewMayNotCarryARelease) {
    CenterProduct preview = product;
    preview.id = "effects";
    EXPECT_EQ(productRejection(preview), "幻彩工坊目前仅为界面预览，不能包含安装或更新版本。");
    preview.release.reset();
    EXPECT_EQ(productRejection(preview), "");
}

TEST_F(CatalogValidation, IdentifiersNamesAndMinimumSystemHaveTheirShapes) {
    auto with = [&](auto change) {
        CenterProduct p = product;
        change(p);
        return productRejection(p);
    };
    EXPECT_EQ(with([](CenterProduct& p) { p.id = "a"; }), "");
    EXPECT_EQ(with([](CenterProduct& p) { p.id = "a" + std::string(63, '-'); }), "");
    for (const std::string& id :
         std::vector<std::string>{"Audio", "1audio", "a" + std::string(64, 'b'),
                                  std::string("audio\n"), std::string("au_dio"), std::string("")}) {
        EXPECT_EQ(with([&](CenterProduct& p) { p.id = id; }), invalidProduct) << id;
    }
    EXPECT_EQ(with([](CenterProduct& p) { p.bundleID = "abc"; }), "");
    EXPECT_EQ(with([](CenterProduct& p) { p.bundleID = "ab"; }), invalidProduct);
    EXPECT_EQ(with([](CenterProduct& p) { p.bundleID = ".abc"; }), invalidProduct);
    EXPECT_EQ(with([](CenterProduct& p) { p.bundleID = "a" + std::string(201, 'b'); }),
              invalidProduct);

    std::string chinese120;
    for (int i = 0; i < 120; ++i) {
        chinese120 += "澄";
    }
    EXPECT_EQ(with([&](CenterProduct& p) { p.name = chinese120; }), "");
    EXPECT_EQ(with([&](CenterProduct& p) { p.name = chinese120 + "光"; }), invalidProduct);
    // A flag is one user-perceived character made of two code points.
    std::string flags;
    for (int i = 0; i < 120; ++i) {
        flags += "🇨🇳";
    }
    EXPECT_EQ(with([&](CenterProduct& p) { p.name = flags; }), "");
    for (const char* name : {"", "a/b", "a\\b"}) {
        EXPECT_EQ(with([&](CenterProduct& p) { p.name = name; }), invalidProduct) << name;
    }

    for (const char* minOS : {"14", "14.0", "10.15.7"}) {
        EXPECT_EQ(with([&](CenterProduct& p) { p.minOS = minOS; }), "") << minOS;
    }
    for (const char* minOS : {"14.x", "14.", ""}) {
        EXPECT_EQ(with([&](CenterProduct& p) { p.minOS = minOS; }), invalidProduct) << minOS;
    }
}

TEST_F(CatalogValidation, ReleaseVersionsMustBeNumeric) {
    CenterProduct p = product;
    p.release->build = "";
    EXPECT_EQ(productRejection(p), invalidVersion);
    p = product;
    p.release->version = "1.2-beta";
    EXPECT_EQ(productRejection(p), invalidVersion);
}

TEST_F(CatalogValidation, ArtifactErrorsPassThrough) {
    CenterProduct p = product;
    p.release->artifact->url = "http://downloads.example.com/audio.zip";
    EXPECT_EQ(productRejection(p), insecureAddress);
    p.release->artifact->byteCount = 0;
    EXPECT_EQ(productRejection(p), invalidArtifact);
}

TEST_F(CatalogValidation, ArtifactsNeedAPlausibleSizeAndAWellFormedDigest) {
    auto with = [&](auto change) {
        ReleaseArtifact a = artifact;
        change(a);
        return rejection([&] { CenterCore::validateArtifact(a); });
    };
    for (std::int64_t size : {0LL, -1LL}) {
        EXPECT_EQ(with([&](ReleaseArtifact& a) { a.byteCount = size; }), invalidArtifact) << size;
    }
    EXPECT_EQ(with([](ReleaseArtifact& a) { a.byteCount = 21474836481LL; }), artifactTooLarge);
    EXPECT_EQ(with([](ReleaseArtifact& a) { a.byteCount = 25'000'000'000LL; }), artifactTooLarge);
    EXPECT_EQ(with([](ReleaseArtifact& a) { a.byteCount = 21474836480LL; }), "");
    EXPECT_EQ(with([](ReleaseArtifact& a) { a.sha256 = std::string(64, 'F'); }), "");
    for (std::string digest : {std::string(63, 'a'), std::string(65, 'a'),
                               std::string(63, 'a') + "g", std::string(64, 'a') + "\n"}) {
        EXPECT_EQ(with([&](ReleaseArtifact& a) { a.sha256 = digest; }), invalidArtifact) << digest;
    }
    EXPECT_EQ(with([](ReleaseArtifact& a) { a.url = "https://exa mple.com/a.zip"; }),
              invalidArtifact);
    EXPECT_EQ(with([](ReleaseArtifact& a) { a.url = ""; }), invalidArtifact);
}

TEST(AddressValidation, OnlyHTTPSWithAHostAndWithoutCredentialsOrFragment) {
    struct Row {
        const char* address;
        const char* sentence;
    };
    for (const Row& row : std::vector<Row>{
             {"http://example.com/a.zip", insecureAddress},
             {"ftp://example.com/a.zip", insecureAddress},
             {"https://user@example.com/a", insecureAddress},
             {"https://user:secret@example.com/a", insecureAddress},
             {"https://:secret@example.com/a", insecureAddress},
             {"https://@example.com/a", insecureAddress},
             {"https://example.com/a.zip#top", insecureAddress},
             {"https://example.com/a#", insecureAddress},
             {"file:///etc/passwd", insecureAddress},
             {"https:///a.zip", malformedAddress},
             {"https:example.com/a", malformedAddress},
             {"example.com/a.zip", insecureAddress},
             {"//example.com/a.zip", insecureAddress},
             {"https://exa mple.com/", malformedAddress},
             {"https://example.com/%zz", malformedAddress},
             {"https://127.0.0.1:70000/catalog.json", invalidPort},
             {"https://127.0.0.1:port/catalog.json", invalidPort},
             {"https://127.0.0.1:-1/catalog.json", invalidPort},
         }) {
        EXPECT_EQ(rejection([&] { CenterCore::validateHTTPS(row.address); }), row.sentence)
            << row.address;
    }
    for (const char* address : {"HTTPS://Example.COM:8443/a.zip?sig=1&x=%20",
                                "https://127.0.0.1:4433/catalog.json", "https://[::1]/a"}) {
        EXPECT_EQ(rejection([&] { CenterCore::validateHTTPS(address); }), "") << address;
    }
}

TEST(Registry, HoldsTheSixProductsAndOnePreview) {
    EXPECT_EQ(CenterCore::productBundleIDs().size(), 6u);
    EXPECT_EQ(CenterCore::productBundleIDs().at("video"), "com.kestryn.video-assistant.preview");
    EXPECT_EQ(CenterCore::previewOnlyProductIDs(), std::set<std::string>{"effects"});
}

TEST(Registry, AdmitsOnlyRegisteredIdentifiersWithTheirExactBundle) {
    CenterProduct film{"film", "com.kestryn.film", "澄光工坊", "", "", "", {}, "13.0", {}};
    CenterProduct audio{"audio", "local.soundlink", "回响工坊", "", "", "", {}, "13.0", {}};
    EXPECT_EQ(rejection([&] { CenterCore::validateRegistered({1, "", {audio, film}}); }), "");

    CenterProduct wrongCase = film;
    wrongCase.bundleID = "com.kestryn.Film";
    EXPECT_EQ(rejection([&] {
                  CenterCore::validateRegistered({1, "", {audio, wrongCase}});
              }),
              unregistered);
    CenterProduct stranger = audio;
    stranger.id = "stranger";
    EXPECT_EQ(rejection([&] {
                  CenterCore::validateRegistered({1, "", {stranger}});
              }),
              unregistered);
}

} // namespace
