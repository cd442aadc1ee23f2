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
        both(QStringLiteral("create table t_item (ID integer primary key, NAME varchar(20) COLLATE TSQL)"));
    }
};

TEST_F(Connection, NamedLocksAreHeldPerClientAndGoWithTheSession)
{
    auto other = Database::openPostgres(m_scratch->address());
    EXPECT_TRUE(m_pg->setLock(QStringLiteral("NOTELOCK"), true));
    EXPECT_FALSE(other->setLock(QStringLiteral("notelock"), true));
    EXPECT_FALSE(m_pg->setLock(QStringLiteral("NOTELOCK"), true)); // a second take waits its turn
    EXPECT_TRUE(other->setLock(QStringLiteral("ACCLOCK"), true));  // another name is free
    EXPECT_TRUE(m_pg->setLock(QStringLiteral("NOTELOCK"), false));
    EXPECT_TRUE(other->setLock(QStringLiteral("NOTELOCK"), true));
    // A client that dies (its session is cut off, waited for until it is
    // gone) leaves its locks behind; so does one that closes.
    const QString otherId = other->clientId();
    EXPECT_TRUE(m_pg->clientAlive(otherId));
    const QVariant pid = other->scalar(QStringLiteral("select pg_backend_pid()"));
    EXPECT_TRUE(m_pg->scalar(QStringLiteral("select pg_terminate_backend(:pid, 10000)"), {{QStringLiteral("pid"), pid}}).toBool());
    EXPECT_TRUE(m_pg->setLock(QStringLiteral("NOTELOCK"), true));
    EXPECT_TRUE(m_pg->setLock(QStringLiteral("ACCLOCK"), true));
    EXPECT_FALSE(m_pg->clientAlive(otherId));
    // The dead client's next statement says what happened.
    const QString lost = testsupport::errorOf([&] { other->exec(QStringLiteral("update t_item set NAME = 'x'")); });
    EXPECT_TRUE(lost.startsWith(QStringLiteral("与数据库服务器的连接已断开"))) << lost.toStdString();
    other.reset();
    auto third = Database::openPostgres(m_scratch->address());
    EXPECT_TRUE(third->setLock(QStringLiteral("REPORTLOCK"), true));
    third.reset(); // closing gives its locks back at once
    EXPECT_TRUE(m_pg->setLock(QStringLiteral("REPORTLOCK"), true));
}

TEST_F(Connection, ARowAnotherClientIsWritingMakesTheSecondWriterWaitThenFailAsBusy)
{
    m_pg->exec(QStringLiteral("insert into t_item values (1, 'a')"));
    auto other = Database::openPostgres(m_scratch->address());
    other->setBusyTimeout(50);
    m_pg->beginTran();
    m_pg->exec(QStringLiteral("update t_item set NAME = 'mine' where ID = 1"));
    try {
        other->exec(QStringLiteral("update t_item set NAME = 'theirs' where ID = 1"));
        ADD_FAILURE() << "a second writer changed a row the first had not committed";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), 5); // busy, as SQLite says it
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("帐套正被其他用户使用"))) << e.text().toStdString();
    }
    EXPECT_FALSE(other->inTransaction());
    m_pg->commitTran();
    other->exec(QStringLiteral("update t_item set NAME = 'theirs' where ID = 1"));
    EXPECT_EQ(m_pg->scalar(QStringLiteral("select NAME from t_item where ID = 1")).toString(), QStringLiteral("theirs"));
}

TEST_F(Connection, BadAddressesAndForeignDatabasesAreRefusedClearly)
{
    const auto refusal = [](const QString &address) { return testsupport::errorOf([&] { notedb::openBooks(address); }); };
    EXPECT_TRUE(refusal(QStringLiteral("postgresql://clerk:secret@localhost/books")).contains(QStringLiteral("口令不能写在地址中")));
    EXPECT_TRUE(refusal(QStringLiteral("postgresql:///books?password=x")).contains(QStringLiteral("口令不能写在地址中")));
    EXPECT_TRUE(refusal(QStringLiteral("postgresql://host:99999/books")).contains(QStringLiteral("端口号无效")));
    EXPECT_TRUE(refusal(QStringLiteral("postgresql:///books?host=/nonexistent/socket/dir")).startsWith(QStringLiteral("无法连接数据库服务器")));
    // A database that exists but holds no books of ours.
    const QString foreign = refusal(m_scratch->address());
    EXPECT_TRUE(foreign.startsWith(QStringLiteral("不是本系统的帐套"))) << foreign.toStdString();
    // A database that does not exist at all: the server says so.
    const QString missing = refusal(testsupport::serverDatabaseAddress(QStringLiteral("pk_no_such_books")));
    EXPECT_TRUE(missing.contains(QLatin1String("pk_no_such_books"))) << missing.toStdString();
}

} // namespace
