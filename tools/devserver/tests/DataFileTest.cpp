#include "DataFile.h"
#include "TestServer.h"

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace devserver::testing {
namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

class DataFileTest : public TestServer {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/devserver-data-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_dataFile = m_folder + "/devserver.json";
        TestServer::SetUp();
    }
    void TearDown() override
    {
        TestServer::TearDown();
        for (const std::string& name : namesIn(m_folder))
            unlink((m_folder + "/" + name).c_str());
        rmdir(m_folder.c_str());
    }
    void restart()
    {
        stop();
        start();
    }
    Answer as(const std::string& token, const std::string& method, const std::string& path, const Json& body = nullptr)
    {
        return send(method, "/api" + path, body.is_null() ? std::string() : body.dump(), {{"Authorization", "Bearer " + token}});
    }

    std::string m_folder;
};

TEST_F(DataFileTest, AccountsTokensAndTasksOutliveARestart)
{
    signIn("ada@example.com");
    const std::string kept = m_token;
    const std::string revoked = control("POST", "accounts", {{"email", "ada@example.com"}})["token"];
    const std::string gone = control("POST", "accounts", {{"email", "bob@example.com"}})["token"];
    const Json lists = api("POST", "/lists", {{"name", "Work"}}).json()["lists"];
    const int64_t work = lists[0]["id"];
    putTask(uuid(1), {{"title", "Write"}, {"list_id", work}});
    putTask(uuid(2), {{"title", "Read"}, {"note", "Chapter 3"}, {"due", "2024-05-01"}});
    ASSERT_EQ(api("PATCH", "/tasks/" + uuid(2), {{"done", true}}).status, 200);
    ASSERT_EQ(as(revoked, "POST", "/auth/logout").status, 204);
    ASSERT_EQ(as(gone, "DELETE", "/me").status, 204);
    // The server's clock goes on between the two readings: "now" is left out of the comparison.
    const auto stateNow = [&] {
        Json state = api("GET", "/state").json();
        state.erase("now");
        return state;
    };
    const Json state = stateNow();
    const Json tasks = api("GET", "/tasks?view=all").json();

    struct stat info {};
    ASSERT_EQ(stat(m_dataFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(namesIn(m_folder), std::vector<std::string>{"devserver.json"});

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(stateNow(), state);
    EXPECT_EQ(api("GET", "/tasks?view=all").json(), tasks);
    EXPECT_EQ(as(revoked, "GET", "/me").status, 401);
    EXPECT_EQ(as(gone, "GET", "/me").status, 401);
    // Ids go on from where they were, so a new list or account never takes an old one's id.
    const Json after = api("POST", "/lists", {{"name", "Home"}}).json()["lists"];
    EXPECT_GT(after[1]["id"].get<int64_t>(), work);
    EXPECT_EQ(control("POST", "accounts", {{"email", "carol@example.com"}})["account_id"], 3);  // not Bob's 2
    EXPECT_EQ(m_token, kept);
}

TEST_F(DataFileTest, AnEmailSignInAfterARestartFindsTheSameAccount)
{
    signIn("ada@example.com");
    putTask(uuid(1), {{"title", "Kept"}});
    const int64_t id = api("GET", "/me").json()["account_id"];
    ASSERT_EQ(api("POST", "/auth/logout").status, 204);
    ASSERT_NO_FATAL_FAILURE(restart());

    ASSERT_EQ(send("POST", "/api/auth/email/start", Json{{"email", "ada@example.com"}}.dump()).status, 204);
    const std::string code = control("GET", "code?email=ada@example.com")["code"];
    const Answer verified = send("POST", "/api/auth/email/verify", Json{{"email", "ada@example.com"}, {"code", code}}.dump());
    ASSERT_EQ(verified.status, 200) << verified.raw;
    m_token = verified.json()["token"];
    EXPECT_EQ(api("GET", "/me").json()["account_id"], id);
    EXPECT_EQ(titles("view=inbox"), std::vector<std::string>{"Kept"});
}

TEST_F(DataFileTest, AMalformedFileIsRefusedAndLeftAsItIs)
{
    stop();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"not JSON", "{\"version\": 1,"},
        {"not an object", "[]"},
        {"another version", R"({"version": 2, "next_account_id": 1, "next_list_id": 1, "next_done_order": 1, "accounts": [], "tokens": []})"},
        {"no tokens", R"({"version": 1, "next_account_id": 1, "next_list_id": 1, "next_done_order": 1, "accounts": []})"},
        {"a token of no account",
         R"({"version": 1, "next_account_id": 1, "next_list_id": 1, "next_done_order": 1, "accounts": [],
             "tokens": [{"sha256": "00", "account_id": 7}]})"},
        {"an id the counter would hand out again",
         R"({"version": 1, "next_account_id": 2, "next_list_id": 1, "next_done_order": 1, "tokens": [],
             "accounts": [{"id": 2, "email": "a@b.c", "tz": "UTC", "rev": 1, "week_start": 1, "lists": [], "tasks": []}]})"},
        {"a task without a title",
         R"({"version": 1, "next_account_id": 2, "next_list_id": 1, "next_done_order": 1, "tokens": [],
             "accounts": [{"id": 1, "email": "a@b.c", "tz": "UTC", "rev": 1, "week_start": 1, "lists": [],
                           "tasks": [{"id": "x", "done": false, "created_at": 0, "updated_at": 0, "done_order": 0}]}]})"},
    };
    for (const auto& [name, text] : cases) {
        ASSERT_FALSE(DataFile::write(m_dataFile, text));
        DevServer server(DevServer::Options{defaultGoogleClientId, &m_mail, m_dataFile});
        EXPECT_TRUE(server.load()) << name;
        EXPECT_EQ(readAll(m_dataFile), text) << name;
    }
}

TEST_F(DataFileTest, WriteReplacesTheWholeFileReadableByItsOwnerOnly)
{
    const std::string path = m_folder + "/other.json";
    const mode_t before = umask(0);
    const auto problem = DataFile::write(path, "first");
    umask(before);
    ASSERT_FALSE(problem) << *problem;
    ASSERT_FALSE(DataFile::write(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(DataFile::read(m_folder + "/missing.json").text);
    EXPECT_FALSE(DataFile::read(m_folder + "/missing.json").problem);
    EXPECT_TRUE(DataFile::write(m_folder + "/no/such/folder.json", "x"));
}

}  // namespace
}  // namespace devserver::testing
