#include "CollectorTestSupport.h"

#include "collector/Migrations.h"
#include "collector/Store.h"
#include "collector/Upload.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using namespace coltest;

TEST(CollectorUpload, StoresAcceptedSurveyWithSessionPinDeviceAndAnswers) {
    RunningCollector c;
    const std::string xml = envelope(survey({2, 7, 10, 1, 3}));
    const Upload up = tvUpload(gzip(xml));
    const Reply r = c.post(up);
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.stat(), "ok") << r.body;
    EXPECT_EQ(r.crc(), std::to_string(collector::crc32Of(up.file)));

    EXPECT_EQ(queryText(c.db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryText(c.db, "SELECT session_id || '|' || pincode || '|' || duid || '|' || purchase_date || '|' ||"
                              " product_year || '|' || local_set || '|' || country || '|' || model_name || '|' ||"
                              " firmware_version || '|' || file_name || '|' || crc32 FROM uploads"),
              "SESSION-1|4711|T-DUID-0001|2019-05-01|2019|EU|GB|UE55|T-KTM2-1001.5|Survey_20261204_145431_UE55.zip|" +
                  std::to_string(collector::crc32Of(up.file)));
    EXPECT_EQ(queryText(c.db, "SELECT envelope FROM uploads"), xml);
    EXPECT_EQ(queryText(c.db, "SELECT group_concat(question || '=' || selected, ' ') FROM"
                              " (SELECT * FROM answers ORDER BY question)"),
              "1=2 2=7 3=10 4=1 5=3");
    // CDATA texts arrive raw, markup and ampersand included.
    EXPECT_EQ(queryText(c.db, "SELECT question_text || '|' || answer_text FROM answers WHERE question = 3"),
              "Based on today's service & more<br>On a scale of 0 to 9|Answer 10");

    // The same file again (a retry after a lost reply) is acknowledged but not stored twice.
    EXPECT_EQ(c.post(up).stat(), "ok");
    EXPECT_EQ(c.uploads(), 1);

    // Another session, through the certificate's DNS name; a television whose purchase date and
    // year are unknown sends no "Date" and "Year" headers at all.
    Upload other = tvUpload(gzip(envelope(survey({1, 1, 1, 1, 1}))), "SESSION-2");
    other.erase("Date");
    other.erase("Year");
    const std::string viaName = "https://localhost:" + std::to_string(c.server->port()) + "/survey";
    EXPECT_EQ(post(viaName, c.ca, other).stat(), "ok");
    EXPECT_EQ(c.uploads(), 2);
    EXPECT_EQ(c.answers(), 10);
    EXPECT_EQ(queryText(c.db, "SELECT purchase_date || '/' || product_year FROM uploads WHERE session_id = 'SESSION-2'"), "/");
    EXPECT_EQ(c.server->accepted(), 3u);
}

TEST(CollectorUpload, RefusesEveryBadUploadWithAnRspAndStoresNothing) {
    RunningCollector c([](collector::ServerOptions& o) {
        o.limits.maxBody = 48 * 1024;
        o.maxInflated = 64 * 1024;
    });
    const std::string good = gzip(envelope(survey({1, 2, 3, 4, 5})));
    auto withEnvelope = [](const std::string& xml) { return tvUpload(gzip(xml)); };
    auto withFile = [](const std::string& bytes) { return tvUpload(bytes); };
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string xml = envelope(survey({1, 2, 3, 4, 5}));

    auto refused = [&c](const char* what, const Upload& u, long status, const char* stat) {
        const Reply r = c.post(u);
        EXPECT_EQ(r.code, CURLE_OK) << what;
        EXPECT_EQ(r.status, status) << what << ": " << r.body;
        EXPECT_EQ(r.stat(), stat) << what << ": " << r.body;
    };
    auto header = [&good](const char* name, const std::string& value) {
        Upload u = tvUpload(good);
        value == "-" ? u.erase(name) : u.set(name, value);
        return u;
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", collector::crc32Of(good));
    refused("crc of other bytes", header("crc32", "12345"), 400, "badcrc");
    refused("crc in hex", header("crc32", hex), 400, "badcrc");
    refused("crc beyond 32 bits", header("crc32", "4294967296"), 400, "badcrc");
    for (const char* name : {"crc32", "sessionid", "pincode", "category", "source"})
        refused(name, header(name, "-"), 400, "noheader");
    refused("other category", header("category", "TAVASX"), 400, "badheader");
    refused("overlong session id", header("sessionid", std::string(300, 'S')), 400, "badheader");
    refused("duid differs", header("duid", "T-DUID-9999"), 400, "baddata");
    Upload u = tvUpload(good);
    u.partName = "data";
    refused("part not named file", u, 400, "nofile");
    u = tvUpload(good);
    u.multipart = false;
    refused("plain body", u, 400, "badrequest");
    refused("not gzip", withFile(xml), 400, "badgzip");
    refused("truncated gzip", withFile(good.substr(0, good.size() - 6)), 400, "badgzip");
    refused("gzip of text", withEnvelope("survey: yes"), 400, "badxml");
    refused("other root", withEnvelope(replace(replace(xml, "<survey>", "<poll>"), "</survey>", "</poll>")), 400, "badxml");
    refused("document type", withEnvelope("<!DOCTYPE survey [<!ENTITY a \"aaaa\">]>" + xml.substr(xml.find("<survey>"))),
            400, "badxml");
    refused("no device block", withEnvelope(replace(replace(xml, "<deviceinfo>", "<device>"), "</deviceinfo>", "</device>")),
            400, "baddata");
    refused("no model name", withEnvelope(replace(xml, "<Model_Name>UE55</Model_Name>", "")), 400, "baddata");
    refused("answer 3 of a yes/no question", withEnvelope(envelope(survey({3, 1, 1, 1, 1}))), 400, "baddata");
    refused("answer 11 of question 3", withEnvelope(envelope(survey({1, 1, 11, 1, 1}))), 400, "baddata");
    refused("answer 0", withEnvelope(envelope(survey({1, 1, 1, 0, 1}))), 400, "baddata");
    refused("question 6", withEnvelope(envelope({{6, 1, "Q6", "A"}})), 400, "baddata");
    refused("question twice", withEnvelope(envelope({{2, 1, "Q", "A"}, {2, 3, "Q", "A"}})), 400, "baddata");
    refused("no items", withEnvelope(envelope({})), 400, "baddata");
    refused("selected not a number", withEnvelope(replace(xml, "selected=\"2\"", "selected=\"2x\"")), 400, "baddata");
    refused("inflates too far", withEnvelope(replace(xml, "Answer 1", std::string(100 * 1024, 'x'))), 413, "toolarge");
    std::string noise(64 * 1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    refused("body too large", withFile(noise), 413, "toolarge");

    EXPECT_EQ(c.uploads(), 0);
    EXPECT_EQ(c.answers(), 0);
    EXPECT_EQ(c.server->accepted(), 0u);

    // A refused upload leaves the collector working.
    EXPECT_EQ(c.post(tvUpload(good)).stat(), "ok");
    EXPECT_EQ(c.uploads(), 1);
}

TEST(CollectorUpload, ForcedRepliesAndWrongRoutesStoreNothing) {
    const Upload up = tvUpload(gzip(envelope(survey({1, 1, 1, 1, 1}))));
    RunningCollector failing([](collector::ServerOptions& o) { o.forcedReply = collector::eForcedReply::Fail; });
    Reply r = failing.post(up);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.stat(), "fail");
    EXPECT_EQ(r.crc(), std::to_string(collector::crc32Of(up.file)));
    EXPECT_EQ(failing.uploads(), 0);

    RunningCollector broken([](collector::ServerOptions& o) { o.forcedReply = collector::eForcedReply::Http500; });
    r = broken.post(up);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.stat(), "error");
    EXPECT_EQ(broken.uploads(), 0);

    RunningCollector plain([](collector::ServerOptions& o) { o.path = "/upload/survey"; });
    r = post(plain.url.substr(0, plain.url.find("/upload")) + "/survey", plain.ca, up);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.stat(), "notfound");
    EXPECT_EQ(plain.uploads(), 0);
    EXPECT_EQ(plain.post(up).stat(), "ok");
}

TEST(CollectorUpload, DelayHoldsTheReplyAndStopCutsItShort) {
    const Upload up = tvUpload(gzip(envelope(survey({1, 1, 1, 1, 1}))));
    {
        RunningCollector slow([](collector::ServerOptions& o) { o.delayMs = 300; });
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(slow.post(up).stat(), "ok");
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    }

    // A stall far beyond the test's life: stop() must end it rather than wait it out.
    RunningCollector stalled([](collector::ServerOptions& o) { o.delayMs = 600000; });
    Reply r;
    std::thread client([&] { r = post(stalled.url, stalled.ca, up, 30000); });
    ASSERT_TRUE(tavtest::waitFor([&] { return stalled.server->held() == 1; }, 10000));
    auto stopped = std::async(std::launch::async, [&] { stalled.server->stop(); });
    if (stopped.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "stop() is waiting out the stall\n");
        std::_Exit(1);  // a hung server thread cannot be unwound
    }
    client.join();
    EXPECT_NE(r.stat(), "ok");
    EXPECT_EQ(stalled.uploads(), 0);
}

TEST(CollectorUpload, UploadsCommittedTogetherAreAnsweredEachByItsOwnFate) {
    // Held until all four are in, so that they share one transaction; the database itself
    // refuses one of them there.
    constexpr size_t kUploads = 4;
    RunningCollector c([](collector::ServerOptions& o) { o.groupCommit = {kUploads, std::chrono::seconds(60), 0}; });
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(c.db.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER poison BEFORE INSERT ON uploads WHEN NEW.session_id = 'BAD'"
                           " BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::vector<std::future<Reply>> replies;
    for (size_t i = 0; i < kUploads; ++i) {
        const std::string session = i == 2 ? "BAD" : "GOOD-" + std::to_string(i);
        const Upload up = tvUpload(gzip(envelope(survey({1, 2, 3, 4, 5}))), session);
        replies.push_back(std::async(std::launch::async, [&c, up] { return c.post(up); }));
    }
    for (size_t i = 0; i < kUploads; ++i) {
        const Reply r = replies[i].get();
        EXPECT_EQ(r.stat(), i == 2 ? "error" : "ok") << i << ": " << r.body;
    }
    EXPECT_EQ(c.uploads(), 3);
    EXPECT_EQ(queryInt(c.db, "SELECT COUNT(*) FROM uploads WHERE session_id LIKE 'GOOD-%'"), 3);
    EXPECT_EQ(c.answers(), 15);
}

TEST(CollectorStore, DbTextPicksTheBackendAndErrorsKeepThePasswordOut) {
    tavtest::TempDir dir;
    EXPECT_THROW(collector::openStore("sqlite:", collector::Store::eOpenMode::Create), std::runtime_error);
    EXPECT_EQ(collector::openStore("sqlite:" + dir.file("a.sqlite"))->dialect(), collector::eDialect::SQLite);
    EXPECT_TRUE(tavtest::fileExists(dir.file("a.sqlite")));
    EXPECT_THROW(collector::openStore(dir.file("missing.sqlite"), collector::Store::eOpenMode::Existing),
                 std::runtime_error);
    for (const char* uri : {"postgresql://collector:s3cr3t@127.0.0.1:1/surveys?connect_timeout=5",
                            "postgres://collector:s3cr3t@127.0.0.1:1/surveys?connect_timeout=5"}) {
        try {
            collector::openStore(uri);
            ADD_FAILURE() << "nothing listens on port 1";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
            EXPECT_NE(message.find("dbname=surveys"), std::string::npos) << message;
        }
    }
}

TEST(CollectorStore, SqliteFileFromBeforeVersioningIsTakenOver) {
    // Such a file holds the tables of version 1 and no schema_migrations.
    tavtest::TempDir dir;
    const std::string file = dir.file("old.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql = collector::migrations().at(0).sqlite +
                            "; INSERT INTO uploads VALUES(1,'t','a','S','P','D','c','s','d','y','l','GB','m','f','n',1,2,'x')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    const auto store = collector::openStore(file, collector::Store::eOpenMode::Existing);
    EXPECT_EQ(store->schemaVersion(), static_cast<int>(collector::migrations().size()));
    ASSERT_EQ(store->surveys().size(), 1u);
    EXPECT_EQ(store->surveys()[0].country, "GB");
}

TEST(CollectorUpload, CrcHeaderIsTheUnsignedDecimalOfTheStandardCrc32) {
    // The check value of CRC-32 is what a television writes for a file holding "123456789".
    EXPECT_EQ(collector::crc32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(collector::parseCrcHeader("3421780262"), 0xCBF43926u);
    EXPECT_EQ(collector::parseCrcHeader("0"), 0u);
    EXPECT_EQ(collector::parseCrcHeader("4294967295"), 0xFFFFFFFFu);
    for (const char* bad : {"", "0123", "+12", "-1", "12 ", "0xcbf43926", "cbf43926", "99999999999"})
        EXPECT_THROW(collector::parseCrcHeader(bad), collector::UploadError) << bad;
}

// A refusal quotes the header it did not like; whatever bytes came in, the reply stays XML the
// television can read its "stat" from.
TEST(CollectorUpload, RefusalQuotingBadBytesIsStillAnXmlReply) {
    auto wellFormed = [](const std::string& xml) {
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "rsp.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlFreeDoc(doc);
        return doc != nullptr;
    };
    // Broken UTF-8, a UTF-16 surrogate, an overlong form, U+FFFE, a control character; kept:
    // markup (escaped), a two-byte and a four-byte character.
    const std::string raw = "\xff" "a\xc3" "\xed\xa0\x80" "\xc0\xaf" "\xef\xbf\xbe" "\x01" "<\xc3\xa9\xf0\x9f\x98\x80";
    EXPECT_EQ(collector::xmlEscape(raw), "?a??????????&lt;\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_TRUE(wellFormed("<a v=\"" + collector::xmlEscape(raw) + "\"/>"));

    RunningCollector c;
    Upload u = tvUpload(gzip(envelope(survey({1, 2, 3, 4, 5}))));
    // A control character makes the header line itself malformed HTTP: refused before the
    // upload checks, still with a readable reply.
    u.set("crc32", raw);
    Reply r = c.post(u);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.stat(), "badrequest");
    EXPECT_TRUE(wellFormed(r.body)) << r.body;
    std::string noControl = raw;
    noControl.erase(noControl.find('\x01'), 1);
    u.set("crc32", noControl);
    r = c.post(u);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.stat(), "badcrc");
    EXPECT_TRUE(wellFormed(r.body)) << r.body;
}
