// What the package expects of its connection to the server: named locks
// between two clients, row locks, and clear refusals. (A failed statement
// leaving the caller's transaction usable: StockPostingsTest's row lock.)

#include "PgFixture.h"

#include "notedb.h"

using db::Database;
using db::DbError;
using pgtest::TwoEngines;

namespace {

class Connection : public TwoEngines {
protected:
    void SetUp() override
    {
        TwoEngines::SetUp();
        if (IsSkipped())
            return;
        both("create table t_item (ID integer primary key, NAME varchar(20) COLLATE TSQL)");
    }
};

TEST_F(Connection, NamedLocksAreHeldPerClientAndGoWithTheSessionAndAWriterWaitsForAnothersRow)
{
    auto other = Database::openPostgres(m_scratch->address());
    EXPECT_TRUE(m_pg->setLock("NOTELOCK", true));
    EXPECT_FALSE(other->setLock("notelock", true));
    EXPECT_FALSE(m_pg->setLock("NOTELOCK", true)); // a second take waits its turn
    EXPECT_TRUE(other->setLock("ACCLOCK", true));  // another name is free
    EXPECT_TRUE(m_pg->setLock("NOTELOCK", false));
    EXPECT_TRUE(other->setLock("NOTELOCK", true));
    // A client that dies (its session is cut off, waited for until it is
    // gone) leaves its locks behind; so does one that closes.
    const QString otherId = other->clientId();
    EXPECT_TRUE(m_pg->clientAlive(otherId));
    const QVariant pid = other->scalar("select pg_backend_pid()");
    EXPECT_TRUE(m_pg->scalar("select pg_terminate_backend(:pid, 10000)", {{"pid", pid}}).toBool());
    EXPECT_TRUE(m_pg->setLock("NOTELOCK", true));
    EXPECT_TRUE(m_pg->setLock("ACCLOCK", true));
    EXPECT_FALSE(m_pg->clientAlive(otherId));
    // The dead client's next statement says what happened.
    const QString lost = testsupport::errorOf([&] { other->exec("update t_item set NAME = 'x'"); });
    EXPECT_TRUE(lost.startsWith("与数据库服务器的连接已断开")) << lost.toStdString();
    other.reset();
    auto third = Database::openPostgres(m_scratch->address());
    EXPECT_TRUE(third->setLock("REPORTLOCK", true));
    third.reset(); // closing gives its locks back at once
    EXPECT_TRUE(m_pg->setLock("REPORTLOCK", true));

    // A row another client is writing makes the second writer wait, then fail as busy.
    m_pg->exec("insert into t_item values (1, 'a')");
    auto writer = Database::openPostgres(m_scratch->address());
    writer->setBusyTimeout(50);
    m_pg->beginTran();
    m_pg->exec("update t_item set NAME = 'mine' where ID = 1");
    try {
        writer->exec("update t_item set NAME = 'theirs' where ID = 1");
        ADD_FAILURE() << "a second writer changed a row the first had not committed";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), 5); // busy, as SQLite says it
        EXPECT_TRUE(e.text().startsWith("帐套正被其他用户使用")) << e.text().toStdString();
    }
    EXPECT_FALSE(writer->inTransaction());
    m_pg->commitTran();
    writer->exec("update t_item set NAME = 'theirs' where ID = 1");
    EXPECT_EQ(m_pg->scalar("select NAME from t_item where ID = 1").toString(), "theirs");
}

TEST_F(Connection, BadAddressesAndForeignDatabasesAreRefusedClearly)
{
    const auto refusal = [](const QString &address) { return testsupport::errorOf([&] { notedb::openBooks(address); }); };
    EXPECT_TRUE(refusal("postgresql://clerk:secret@localhost/books").contains("口令不能写在地址中"));
    EXPECT_TRUE(refusal("postgresql:///books?password=x").contains("口令不能写在地址中"));
    EXPECT_TRUE(refusal("postgresql://host:99999/books").contains("端口号无效"));
    EXPECT_TRUE(refusal("postgresql:///books?host=/nonexistent/socket/dir").startsWith("无法连接数据库服务器"));
    // A database that exists but holds no books of ours.
    const QString foreign = refusal(m_scratch->address());
    EXPECT_TRUE(foreign.startsWith("不是本系统的帐套")) << foreign.toStdString();
    // A database that does not exist at all: the server says so.
    const QString missing = refusal(testsupport::serverDatabaseAddress("pk_no_such_books"));
    EXPECT_TRUE(missing.contains(QLatin1String("pk_no_such_books"))) << missing.toStdString();
}

TEST_F(Connection, AReadRefusedInATransactionLeavesTheTransactionGoingOn)
{
    // A read is sent with its savepoint: refused when run or when prepared,
    // it takes back only itself.
    m_pg->beginTran();
    m_pg->exec("insert into t_item values (1, 'a')");
    EXPECT_EQ(testsupport::errorOf([&] { m_pg->scalar("select 1 / :z from t_item", {{"z", 0}}); }), "遇到以零作除数错误。");
    EXPECT_TRUE(testsupport::errorOf([&] { m_pg->scalar("select NOSUCH from t_item where ID = :id", {{"id", 1}}); }).contains("nosuch"));
    m_pg->exec("insert into t_item values (2, 'b')");
    EXPECT_EQ(m_pg->scalar("select NAME from t_item where ID = :id", {{"id", 2}}).toString(),
              "b");
    m_pg->commitTran();
    EXPECT_EQ(m_pg->scalar("select count(*) from t_item").toInt(), 2);
}

TEST_F(Connection, AReadKeptFromEmptyBooksIsPlannedAgainOnceTheTableHasGrown)
{
    // The server plans a kept statement once for all values, by the tables'
    // sizes then: a note's lines joined to the flows, planned while there were
    // no flows, would scan every flow for ever.
    both("create table t_line (NOTEID integer, ITEMSNO integer, FLOWID integer, primary key (NOTEID, ITEMSNO))");
    // Autovacuum stays away from the start, so that only the statement's own
    // planning can change its plan: its analysing the lines in some runs and
    // not in others made the first plan differ from run to run.
    for (const char *table : {"t_item", "t_line"})
        m_pg->exec(QStringLiteral("alter table %1 set (autovacuum_enabled = false)").arg(QLatin1String(table)));
    m_pg->exec("insert into t_line select n, i, n * 10 + i from generate_series(1, 500) n, generate_series(1, 10) i");
    // New books' tables are analysed while still empty, as autovacuum does.
    m_pg->exec("analyze t_item");
    const QString read = QStringLiteral("select l.ITEMSNO, f.NAME from t_line l left join t_item f on f.ID = l.FLOWID "
                                        "where l.NOTEID = :n order by l.ITEMSNO");
    const auto readNote = [&](int note) {
        QStringList names;
        for (db::Rows rows = m_pg->read(read, {{"n", note}}); rows.next();)
            names << rows.value(1).toString();
        return names;
    };
    const auto plan = [&] {
        const QString name =
            m_pg->scalar("select name from pg_prepared_statements where statement like '%from t_line l left join%'").toString();
        QStringList lines;
        for (const auto &row : m_pg->select(QStringLiteral("explain execute %1(7)").arg(name)).rows)
            lines << row.value(0).toString();
        return lines.join(u'\n');
    };
    for (int n = 1; n <= 10; ++n)
        readNote(n);
    m_pg->exec("insert into t_item select g, 'f' || g from generate_series(1, 50000) g");
    EXPECT_TRUE(plan().contains(QLatin1String("Seq Scan on t_item"))) << plan().toStdString(); // what would stay
    for (int n = 1; n <= 200; ++n)
        ASSERT_EQ(readNote(n).value(9), QStringLiteral("f%1").arg(n * 10 + 10));
    EXPECT_FALSE(plan().contains(QLatin1String("Seq Scan on t_item"))) << plan().toStdString();
}

} // namespace
