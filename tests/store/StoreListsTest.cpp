/*
 * Runs the store's list commands against a fake transport and checks what was requested, what text
 * came back, and what the store then holds or shows as a toast. Tables cover the plain cases: a
 * row supplies the command or the answer, and one test body does the rest. Where timing matters, a
 * test holds an answer, waits until the fake reports it held, changes the store, then releases the
 * answer and waits for the command to finish. The tests share one order of events: queued task
 * changes are sent first, and the list request follows only if the queue emptied and the session
 * is still the same.
 */
#include "OpsTestSupport.h"

#include <QSignalSpy>

namespace {

using namespace ops;
using Answer = FakeTransport::Answer;

// Expected both as the command's returned text and as the toast, so callers and screen say the
// same.
const QString waitText = QStringLiteral("Wait for your changes to sync, then try again.");
// Returned to the caller when the session changed underway; the tests below expect no toast with
// it.
const QString sessionEnded = QStringLiteral("Session ended");

// A list command as the screens start it, with what it returns made into the optional text of run
// (createList's false reads as a failure without text).
using Start = std::function<QCoro::Task<std::optional<QString>>(Store&)>;

// Takes the name by value because the coroutine may still be suspended when the caller's temporary
// string is gone. The store is only referenced and has to outlive the task.
QCoro::Task<std::optional<QString>> createListAsRun(Store& store, QString name)
{
    QCoro::Task<bool> creating = store.createList(name);
    const bool created = co_await std::move(creating);
    // Success becomes nullopt, as with the other commands; the placeholder text makes a false fail
    // the comparison in ListCommand.
    co_return created ? std::nullopt : std::optional<QString>(QStringLiteral("(false)"));
}

std::optional<QString> runCommand(Store& store, const Start& start)
{
    return runTask(start(store));
}

// The list at offset n has the id n + 1, so offset 2 is list 3. The MoveLists table mixes both:
// offsets go in, ids come out in the requests.
QList<TaskList> fourLists()
{
    QList<TaskList> lists;
    for (qint64 id = 1; id <= 4; ++id)
        lists.append(TaskList{id, QStringLiteral("L%1").arg(id), 0, 0});
    return lists;
}

// "METHOD path body" of every request to "/lists".
QStringList listRequests(const FakeTransport& fake)
{
    // A request without a body is written with "-", which keeps it apart from one with an empty
    // body.
    QStringList lines;
    for (const FakeTransport::Request& request : fake.requests()) {
        // Leaves out task changes and view reloads, so the tests can compare the whole list of
        // lines exactly.
        if (request.path().startsWith(QLatin1String("/lists")))
            lines.append(request.method + u' ' + request.path() + u' ' + QString::fromUtf8(request.body.value_or("-")));
    }
    return lines;
}

// ---- Each command's request, and its answered state applied ----

struct CommandCase {
    // Also becomes part of the generated test's name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char* name;
    Start start;
    // Split at the first two spaces to register the fake's route; the body may hold spaces itself,
    // as in {"name":" New "}.
    QString request;  // "METHOD path body"
};

// GoogleTest finds this through the namespace of the type and prints the name on failure instead
// of the raw bytes of the struct.
void PrintTo(const CommandCase& row, std::ostream* out)
{
    *out << row.name;
}

class ListCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ListCommand, SendsItsRequestAndAppliesTheAnsweredStateWithForce)
{
    const CommandCase& row = GetParam();
    OpsStore ops;
    Store& store = *ops.store;
    // The answer keeps the revision: only the force makes the entered view reload.
    State answered = listsState(1);
    // The added list 9 marks these lists as the answer's, so the comparisons below show that the
    // answer was applied in memory and on disk.
    answered.lists.append(TaskList{9, QStringLiteral("Answered"), 0, 0});
    // Only the method and path of this row get the answer, taken from the same text the sent
    // request is compared with.
    const QString method = row.request.section(u' ', 0, 0);
    const QString path = row.request.section(u' ', 1, 1);
    ops.fake.on(method, path, Answer::ok(stateBody(answered)));
    ops.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks?view=inbox&limit=5000"), Answer::ok(pageBody({"A"})));
    // The view has to be entered before the command runs: this makes the first of the two inbox
    // requests counted below, and the forced reload makes the second.
    runTask(store.enter(QStringLiteral("inbox")));
    // Created after the view was entered, so it counts only toasts raised from the command on.
    QSignalSpy toasts(&store, &Store::toastChanged);

    EXPECT_EQ(runCommand(store, row.start), std::nullopt);

    // Compares the complete list, so a repeated or additional list request fails too.
    EXPECT_EQ(listRequests(ops.fake), QStringList{row.request});
    for (const FakeTransport::Request& request : ops.fake.requests()) {
        if (request.body) {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        }
    }
    ASSERT_TRUE(store.state());
    EXPECT_EQ(store.state()->lists, answered.lists);
    // Both the kept copy and the state inside it are optional; the assertion stops the test before
    // the next line reads through them.
    ASSERT_TRUE(ops.keptOnDisk() && ops.keptOnDisk()->state);
    EXPECT_EQ(ops.keptOnDisk()->state->lists, answered.lists);
    EXPECT_EQ(ops.sent().count(QStringLiteral("GET /tasks?view=inbox&limit=5000")), 2);
    EXPECT_EQ(toasts.count(), 0);
}

// Some rows call a method of the store, the others hand run a call on the API. The bodies show
// where values are changed: createList turns " \t Groceries \n" into "Groceries", while renameList
// sends " New " untouched. A null QString is sent as an empty string, not as null, whereas
// moveList without a predecessor sends an explicit null for "after", which puts the list first.
INSTANTIATE_TEST_SUITE_P(
    Table, ListCommand,
    ::testing::Values(
        CommandCase{"createListTrimsTheName",
                    [](Store& s) { return createListAsRun(s, QStringLiteral(" \t Groceries \n")); },
                    R"(POST /lists {"name":"Groceries"})"},
        CommandCase{"deleteList", [](Store& s) { return s.deleteList(7); }, "DELETE /lists/7 -"},
        CommandCase{"moveListToInbox", [](Store& s) { return s.moveListToInbox(7); }, "POST /lists/7/move-to-inbox -"},
        CommandCase{"clearDoneOfAList", [](Store& s) { return s.clearDone(7); }, "DELETE /lists/7/done -"},
        CommandCase{"clearDoneOfTheInbox",
                    [](Store& s) { return s.run([](API api) { return api.clearDone(QStringLiteral("inbox")); }); },
                    "DELETE /lists/inbox/done -"},
        CommandCase{"renameSendsTheNameAsTyped",
                    [](Store& s) { return s.run([](API api) { return api.renameList(7, QStringLiteral(" New ")); }); },
                    R"(PATCH /lists/7 {"name":" New "})"},
        CommandCase{"renameToNothing",
                    [](Store& s) { return s.run([](API api) { return api.renameList(8, QString()); }); },
                    R"(PATCH /lists/8 {"name":""})"},
        CommandCase{"moveListFirst",
                    [](Store& s) { return s.run([](API api) { return api.moveList(8, std::nullopt); }); },
                    R"(PATCH /lists/8 {"after":null})"},
        CommandCase{"moveListBehindAnother",
                    [](Store& s) { return s.run([](API api) { return api.moveList(7, 8); }); },
                    R"(PATCH /lists/7 {"after":8})"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST(StoreLists, CreateListWithABlankNameSendsNothing)
{
    OpsStore ops;
    QSignalSpy toasts(ops.store.get(), &Store::toastChanged);

    // The name includes U+2028, a line separator outside ASCII, so blank means any Unicode white
    // space. The false comes back without a toast.
    EXPECT_FALSE(runTask(ops.store->createList(QStringLiteral(" \n\t\u2028 "))));

    EXPECT_TRUE(ops.fake.requests().isEmpty());
    EXPECT_EQ(toasts.count(), 0);
}

TEST(StoreLists, QueuedChangesGoFirst)
{
    OpsStore ops;
    Store& store = *ops.store;
    ops.fake.on(QStringLiteral("DELETE"), QStringLiteral("/lists/7"), Answer::ok(stateBody(listsState(3))));
    store.setViews(viewsOf({{"inbox", "A"}}));
    // Puts a PATCH for A in the queue. deleteList has to get it sent before its own request goes
    // out.
    store.complete(task("A"));

    EXPECT_EQ(runTask(store.deleteList(7)), std::nullopt);

    // Only the first two requests are compared; whatever the store loads after the command is left
    // open.
    EXPECT_EQ(ops.sent().mid(0, 2), (QStringList{"PATCH " + taskPath("A"), "DELETE /lists/7"}));
    EXPECT_TRUE(store.pending().isEmpty());
}

// ---- Refusal while changes remain ----

TEST(StoreLists, RefusesWhileAChangeCannotBeSent)
{
    OpsStore ops;
    Store& store = *ops.store;
    // The PATCH never gets through, so the completed task stays queued and deleteList gives up
    // before sending its own request.
    ops.fake.on(QStringLiteral("PATCH"), taskPath("A"), Answer::failure());
    store.setViews(viewsOf({{"inbox", "A"}}));
    store.complete(task("A"));

    EXPECT_EQ(runTask(store.deleteList(7)), waitText);

    ASSERT_TRUE(store.toast());
    EXPECT_EQ(store.toast()->text, waitText);
    EXPECT_FALSE(store.toast()->undo);
    EXPECT_TRUE(listRequests(ops.fake).isEmpty());
    // The refusal must not drop the change that caused it.
    EXPECT_EQ(store.pending().size(), 1);
}

TEST(StoreLists, RefusesWhileAnotherFlushIsSending)
{
    OpsStore ops;
    Store& store = *ops.store;
    // Held, so the flush that sends A is still running when createList is called.
    ops.fake.on(QStringLiteral("PATCH"), taskPath("A"), Answer::ok().held());
    store.setViews(viewsOf({{"inbox", "A"}}));
    store.complete(task("A"));
    // No command has been started yet: the store sends the completed task on its own, and the test
    // waits until that request is on its way.
    runUntil([&] { return !ops.fake.held().isEmpty(); });

    // Starts as true so that the false checked below can only come from the coroutine.
    bool created = true;
    // The references are passed as parameters because those are kept in the coroutine frame, while
    // captures would stay in the lambda object.
    runTask([](Store& s, bool& out) -> QCoro::Task<> {
        QCoro::Task<bool> creating = s.createList(QStringLiteral("New"));
        out = co_await std::move(creating);
    }(store, created));

    EXPECT_FALSE(created);
    EXPECT_EQ(store.toast()->text, waitText);
    EXPECT_TRUE(listRequests(ops.fake).isEmpty());
    // Lets go of the held PATCH; the refusal above came back without waiting for it.
    ops.fake.releaseAll();
}

// ---- Failures ----

struct FailureCase {
    const char* name;
    Answer answer;
    std::optional<QString> text;  // none: any text, as long as it is shown
};

void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class ListCommandFailure : public ::testing::TestWithParam<FailureCase> {};

// Whatever the failure, the returned text and the toast must be equal and not empty, and the lists
// must stay as they were. The token must survive too: none of these answers ends the session,
// unlike the 401 tested further down.
TEST_P(ListCommandFailure, IsShownAsAToastAndReturnedAndChangesNothing)
{
    const FailureCase& row = GetParam();
    OpsStore ops;
    Store& store = *ops.store;
    ops.fake.on(QStringLiteral("DELETE"), QStringLiteral("/lists/7"), row.answer);

    const std::optional<QString> text = runTask(store.deleteList(7));

    ASSERT_TRUE(text);
    EXPECT_FALSE(text->isEmpty());
    if (row.text) {
        EXPECT_EQ(*text, *row.text);
    }
    ASSERT_TRUE(store.toast());
    EXPECT_EQ(store.toast()->text, *text);
    EXPECT_FALSE(store.toast()->undo);
    EXPECT_EQ(store.state()->lists, listsState().lists);
    EXPECT_TRUE(store.token());
}

// A detail is made into a sentence: "list is busy" becomes "List is busy.", while "Not found."
// gets no second full stop. An error without a readable detail falls back to the name of its
// status. The last row is a successful answer with valid JSON that is no complete state, and it
// must count as a failure as well.
INSTANTIATE_TEST_SUITE_P(
    Table, ListCommandFailure,
    ::testing::Values(
        FailureCase{"detailGetsCapitalAndFullStop", Answer::detail(422, QStringLiteral("list is busy")),
                    QStringLiteral("List is busy.")},
        FailureCase{"detailWithFullStopStays", Answer::detail(404, QStringLiteral("Not found.")),
                    QStringLiteral("Not found.")},
        FailureCase{"statusWithoutDetail", Answer::status(500, "<html>"), QStringLiteral("Internal Server Error.")},
        FailureCase{"noConnection", Answer::failure(), std::nullopt},
        // A command the user asked for says so even when it was cut short.
        FailureCase{"cancelled", Answer::cancelled(), std::nullopt},
        FailureCase{"answerThatIsNoState", Answer::ok("{\"rev\":1}"), std::nullopt}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(StoreLists, UnauthorizedEndsTheSessionWithoutAToast)
{
    OpsStore ops;
    Store& store = *ops.store;
    ops.fake.on(QStringLiteral("POST"), QStringLiteral("/lists"), Answer::detail(401, QStringLiteral("Invalid token")));
    // Collects each text at the moment it appears, so a toast that was shown and cleared again is
    // caught; the check of the final toast would miss it.
    QStringList shown;
    QObject::connect(&store, &Store::toastChanged, [&] {
        if (store.toast())
            shown.append(store.toast()->text);
    });

    EXPECT_FALSE(runTask(store.createList(QStringLiteral("New"))));

    EXPECT_FALSE(store.token());
    EXPECT_EQ(shown, QStringList());
    EXPECT_FALSE(store.toast());
}

TEST(StoreLists, ASessionChangeWhileTheRequestRunsDropsTheAnswer)
{
    OpsStore ops;
    Store& store = *ops.store;
    State answered = listsState(5);
    answered.lists.clear();
    ops.fake.on(QStringLiteral("DELETE"), QStringLiteral("/lists/7"), Answer::ok(stateBody(answered)).held());
    // runTask would block until the command ends, but the session has to change in the middle.
    // drive starts the command and leaves its result in the shared outcome.
    auto outcome = std::make_shared<testsupport::Outcome<std::optional<QString>>>();
    testsupport::drive(store.deleteList(7), outcome);
    // The request must have left before the session ends, otherwise the test would not reach the
    // case of a late answer.
    runUntil([&] { return !ops.fake.held().isEmpty(); });

    store.endSession(false);
    ops.fake.releaseAll();
    runUntil([&] { return outcome->finished; });

    EXPECT_EQ(outcome->value, std::optional<QString>(sessionEnded));
    // Applying the late answer would bring a state back into the ended session.
    EXPECT_FALSE(store.state());
    EXPECT_FALSE(store.toast());
}

TEST(StoreLists, ASessionChangeWhileTheQueueIsSentEndsTheRun)
{
    OpsStore ops;
    Store& store = *ops.store;
    ops.fake.on(QStringLiteral("PATCH"), taskPath("A"), Answer::ok().held());
    // Queued directly rather than through complete, which leads to a flush of its own; here the
    // command's flush is to send the change and be interrupted.
    store.setPending({Store::Pending{QUuid::createUuid(), uuidFor(QStringLiteral("A")), QStringLiteral("PATCH"),
                                     QByteArray(R"({"done":true})")}});
    auto outcome = std::make_shared<testsupport::Outcome<std::optional<QString>>>();
    testsupport::drive(store.moveListToInbox(7), outcome);
    runUntil([&] { return !ops.fake.held().isEmpty(); });

    // A new generation alone counts as a session change. The PATCH is then answered successfully,
    // yet the list request that would follow it must not be sent.
    store.setGeneration(store.generation() + 1);
    ops.fake.releaseAll();
    runUntil([&] { return outcome->finished; });

    EXPECT_EQ(outcome->value, std::optional<QString>(sessionEnded));
    EXPECT_TRUE(listRequests(ops.fake).isEmpty());
    EXPECT_FALSE(store.toast());
}

// ---- Reordering lists ----

struct MoveListsCase {
    const char* name;
    // Offsets into the order before the move. A set has no order of its own, so the moves follow
    // the lists' order.
    QSet<qsizetype> from;
    // The offset to insert before, counted while the moved lists are still in place: with four
    // lists, 0 is the top and 4 is behind the last.
    qsizetype to;
    QStringList requests;  // "id after"
    // Counted from 0 in the order the requests arrive, whichever list they are for.
    QList<int> failAt;  // indexes of requests answered 500
};

void PrintTo(const MoveListsCase& row, std::ostream* out)
{
    *out << row.name;
}

class MoveLists : public ::testing::TestWithParam<MoveListsCase> {};

TEST_P(MoveLists, SendsOneMovePerMovedListInTheNewOrder)
{
    const MoveListsCase& row = GetParam();
    OpsStore ops;
    Store& store = *ops.store;
    State before = syncState(1);
    before.lists = fourLists();
    store.setState(before);
    // Shared by the four routes, so failAt refers to the position in the whole sequence and not to
    // a list id.
    int answered = 0;
    for (qint64 id = 1; id <= 4; ++id) {
        ops.fake.on(QStringLiteral("PATCH"), QStringLiteral("/lists/%1").arg(id), [&](const FakeTransport::Request&) {
            if (row.failAt.contains(answered++))
                return Answer::status(500);
            // Answers with the old order even though the move succeeded, so the final comparison
            // would reveal a store that reordered the lists itself.
            return Answer::ok(stateBody(before));
        });
    }

    runTask(store.moveLists(row.from, row.to));

    QStringList sent;
    for (const QString& line : listRequests(ops.fake)) {
        const QJsonValue after = QJsonDocument::fromJson(line.section(u' ', 2).toUtf8()).object().value("after");
        // A body without "after" gives an undefined value, which is neither null nor a number;
        // unchecked, it would be converted to 0 below.
        EXPECT_TRUE(after.isNull() || after.isDouble()) << qPrintable(line);
        // Cuts off the seven characters of "/lists/", so "/lists/3" with a null "after" becomes "3
        // null".
        sent.append(line.section(u' ', 1, 1).mid(7) + u' ' + (after.isNull() ? QStringLiteral("null") : QString::number(after.toInteger())));
    }
    EXPECT_EQ(sent, row.requests);
    // The order shown is the server's: nothing is reordered here.
    EXPECT_EQ(store.state()->lists, fourLists());
}

// Moving offsets 0 and 2 to 4 turns 1 2 3 4 into 2 4 1 3, so list 1 goes behind 4 and then list 3
// behind 1: each request relies on the one before it. That is why a refused first move must stop
// the second. Offsets 3 and 1 to the top give the order 2 4 1 3, sent as 2 first and 4 behind 2.
// With four lists, destination 5 and source offset 4 are both out of range and send nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveLists,
    ::testing::Values(MoveListsCase{"thirdToTheTop", {2}, 0, {"3 null"}, {}},
                      MoveListsCase{"firstToTheEnd", {0}, 4, {"1 4"}, {}},
                      MoveListsCase{"twoTogetherEachNamingItsFinalNeighbour", {0, 2}, 4, {"1 4", "3 1"}, {}},
                      MoveListsCase{"twoToTheTop", {3, 1}, 0, {"2 null", "4 2"}, {}},
                      MoveListsCase{"aRefusedMoveStopsTheRest", {0, 2}, 4, {"1 4"}, {0}},
                      MoveListsCase{"destinationBeyondTheLists", {0}, 5, {}, {}},
                      MoveListsCase{"offsetOutsideTheLists", {4}, 0, {}, {}},
                      MoveListsCase{"noOffsets", {}, 0, {}, {}}),
    [](const ::testing::TestParamInfo<MoveListsCase>& info) { return std::string(info.param.name); });

TEST(StoreLists, MoveListsWithoutAStateSendsNothing)
{
    OpsStore ops;
    ops.store->setState(std::nullopt);

    runTask(ops.store->moveLists({0}, 0));

    EXPECT_TRUE(ops.fake.requests().isEmpty());
}

TEST(StoreLists, MoveListsStopsWhenTheSessionChanges)
{
    OpsStore ops;
    Store& store = *ops.store;
    State before = syncState(1);
    before.lists = fourLists();
    store.setState(before);
    ops.fake.on(QStringLiteral("PATCH"), QStringLiteral("/lists/1"), Answer::ok(stateBody(before)).held());

    auto outcome = std::make_shared<testsupport::Outcome<void>>();
    // Uninterrupted, this would send list 1 behind 4 and then list 2 behind 1; the session changes
    // while the first is held, so the second must not go out.
    testsupport::drive(store.moveLists({0, 1}, 4), outcome);
    runUntil([&] { return !ops.fake.held().isEmpty(); });
    store.setGeneration(store.generation() + 1);
    ops.fake.releaseAll();
    runUntil([&] { return outcome->finished; });

    EXPECT_EQ(listRequests(ops.fake), QStringList{R"(PATCH /lists/1 {"after":4})"});
}

// A change made while the first move is on its way, and that the server will not take, keeps the
// queue from emptying: the second move is refused with the wait text and nothing more is sent.
TEST(StoreLists, MoveListsStopsWhenChangesWaitBeforeTheNextMove)
{
    OpsStore ops;
    Store& store = *ops.store;
    State before = syncState(1);
    before.lists = fourLists();
    store.setState(before);
    const TaskItem errand = task(QStringLiteral("errand"));
    store.setViews({{QStringLiteral("inbox"), {errand}}});
    ops.fake.on(QStringLiteral("PATCH"), QStringLiteral("/lists/1"), Answer::ok(stateBody(before)).held());
    // The path carries the id in lower case without braces. The 503 leaves the change in the
    // queue.
    ops.fake.on(QStringLiteral("PATCH"), QStringLiteral("/tasks/") + errand.id.toString(QUuid::WithoutBraces).toLower(),
                Answer::status(503));

    auto outcome = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.moveLists({0, 1}, 4), outcome);
    runUntil([&] { return !ops.fake.held().isEmpty(); });
    // Has to happen while the first move is held: queued any earlier, the change would already
    // have stopped that first move.
    store.complete(errand);
    ops.fake.releaseAll();
    runUntil([&] { return outcome->finished; });

    EXPECT_EQ(listRequests(ops.fake), QStringList{R"(PATCH /lists/1 {"after":4})"});
    EXPECT_EQ(store.pending().size(), 1);
    ASSERT_TRUE(store.toast());
    EXPECT_EQ(store.toast()->text, QStringLiteral("Wait for your changes to sync, then try again."));
}

}  // namespace
