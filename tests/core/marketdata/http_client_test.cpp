#include "core/marketdata/http_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "core/common/messages.h"
#include "core/marketdata/config.h"
#include "core/marketdata/nav_api_pages.h"
#include "core/marketdata/nav_history.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace tovira;

namespace {

QByteArray Gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Runs the event loop until the request reports (or a generous limit passes).
struct Waiter {
    int calls = 0;
    HttpResponse last;
    std::function<void(const HttpResponse&)> Callback() {
        return [this](const HttpResponse& r) {
            ++calls;
            last = r;
        };
    }
    bool Wait(int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (calls == 0 && clock.elapsed() < ms) QTest::qWait(5);
        return calls > 0;
    }
};

// A port on 127.0.0.1 that nobody listens on.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

TEST(HttpDecodeTest, DeclaredCharsetThenUtf8ThenGb18030) {
    const QString text = QStringLiteral("华夏成长混合 单位净值");
    const QByteArray gbk = Gbk(text), utf8 = text.toUtf8(), bom = "\xEF\xBB\xBF" + utf8;
    const struct {
        QByteArray body;
        const char* contentType;
    } cases[] = {
        {gbk, "text/html; charset=gbk"},
        {gbk, "text/html;charset=\"GB2312\""},
        {gbk, "text/html; Charset = GBK ; q=1"},
        {utf8, "application/javascript; charset=utf-8"},
        {utf8, ""},
        {gbk, "text/html"},                           // not UTF-8: GB18030
        {gbk, "text/html; charset=no-such-charset"},  // unknown: as if absent
        {bom, ""},
        {bom, "text/html; charset=gbk"},  // the byte order mark wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::DecodeBody(c.body, c.contentType), text) << c.contentType;
    }
    // Declared Latin-1 is honoured even though the bytes would read as UTF-8.
    EXPECT_EQ(HttpClient::DecodeBody("caf\xC3\xA9", "text/plain; charset=iso-8859-1"),
              QString::fromLatin1("caf\xC3\xA9"));
    // A UTF-8 sequence cut off at the very end is not valid UTF-8 either.
    const QByteArray cut = utf8.chopped(1);
    EXPECT_EQ(HttpClient::DecodeBody(cut, ""), HttpClient::DecodeBody(cut, "x; charset=gbk"));
}

class HttpClientTest : public ::testing::Test {
  protected:
    test::LocalHttpServer server;
    HttpClient client;
    Waiter waiter;

    QUrl Url(const char* path) const { return QUrl(server.BaseUrl() + QString::fromUtf8(path)); }
};

TEST_F(HttpClientTest, AnswersAreDecodedByTheirCharset) {
    const QString page = QStringLiteral("<td>开放申购</td>");
    server.Answer("/gbk", Gbk(page), "text/html; charset=gbk");
    client.Get(Url("/gbk?x=1"), waiter.Callback());
    ASSERT_TRUE(waiter.Wait());
    EXPECT_TRUE(waiter.last.ok);
    EXPECT_FALSE(waiter.last.timedOut);
    EXPECT_EQ(waiter.last.status, 200);
    EXPECT_EQ(waiter.last.body, Gbk(page));
    EXPECT_EQ(waiter.last.text, page);
    EXPECT_EQ(server.RequestedTargets(), QStringList({"/gbk?x=1"}));
}

TEST_F(HttpClientTest, ErrorStatusesAreStillCompleteAnswers) {
    client.Get(Url("/missing"), waiter.Callback());
    ASSERT_TRUE(waiter.Wait());
    EXPECT_TRUE(waiter.last.ok);
    EXPECT_EQ(waiter.last.status, 404);
    EXPECT_EQ(waiter.last.text, "not found");

    server.Answer("/broken", "oops", "text/plain", 500);
    Waiter broken;
    client.Get(Url("/broken"), broken.Callback());
    ASSERT_TRUE(broken.Wait());
    EXPECT_TRUE(broken.last.ok);
    EXPECT_EQ(broken.last.status, 500);
    EXPECT_EQ(broken.last.body, "oops");
}

TEST_F(HttpClientTest, BrokenConnectionsAreFailures) {
    client.Get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort())), waiter.Callback());
    ASSERT_TRUE(waiter.Wait());
    EXPECT_FALSE(waiter.last.ok);
    EXPECT_FALSE(waiter.last.timedOut);
    EXPECT_FALSE(waiter.last.error.isEmpty());

    // A body cut short is not a complete answer, although a status arrived.
    server.Truncate("/cut", QByteArray(4000, 'x'), 100);
    Waiter cut;
    client.Get(Url("/cut"), cut.Callback());
    ASSERT_TRUE(cut.Wait());
    EXPECT_FALSE(cut.last.ok);
}

TEST_F(HttpClientTest, ASilentServerTimesOutOnce) {
    server.Hang("/hang");
    client.SetTimeout(300);
    QElapsedTimer clock;
    clock.start();
    client.Get(Url("/hang"), waiter.Callback());
    ASSERT_TRUE(waiter.Wait());
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 2000);
    EXPECT_TRUE(waiter.last.timedOut);
    EXPECT_FALSE(waiter.last.ok);
    QTest::qWait(400);  // nothing more arrives after the abort
    EXPECT_EQ(waiter.calls, 1);
}

TEST_F(HttpClientTest, NoCallbackOnceTheContextIsGone) {
    server.Answer("/slow", "answer", "text/plain", 200, 150);
    server.Hang("/hang");
    client.SetTimeout(300);
    auto context = std::make_unique<QObject>();
    auto hanging = std::make_unique<QObject>();
    client.Get(Url("/slow"), waiter.Callback(), context.get());
    Waiter hangWaiter;
    client.Get(Url("/hang"), hangWaiter.Callback(), hanging.get());
    QTest::qWait(20);
    context.reset();
    hanging.reset();
    QTest::qWait(600);
    EXPECT_EQ(waiter.calls, 0);
    EXPECT_EQ(hangWaiter.calls, 0);

    // A window announces its destruction from its own destructor, before
    // the QPointers to it are cleared: the abort that follows must not call
    // back into it either.
    struct Window : QObject {
        ~Window() override { emit destroyed(this); }
    };
    auto window = std::make_unique<Window>();
    client.Get(Url("/hang"), hangWaiter.Callback(), window.get());
    QTest::qWait(20);
    window.reset();
    QTest::qWait(100);
    EXPECT_EQ(hangWaiter.calls, 0);

    // A live context still gets its answer.
    QObject alive;
    Waiter third;
    client.Get(Url("/slow"), third.Callback(), &alive);
    ASSERT_TRUE(third.Wait());
    EXPECT_EQ(third.last.text, "answer");
}

// --- What a request sends, where it may be redirected, TLS ------------------

namespace {

// The value of a header in a request head, or a null array without it.
QByteArray HeaderOf(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// A self-signed certificate for 127.0.0.1, valid 2000..2100, and its key.
const char* const kTestCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBXTCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABMlrNAMbz9i3Gy7X
LVcjwoq9sfOT9EMf2bMwrjZbhx8TYNsIS0lUgApIFoXDyyAHcj80cOK0gbJUbbTu
NeRU1JyjQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV
HQ4EFgQUoJyWFfAtcbmXWSvAR6DuI+O1ujAwCgYIKoZIzj0EAwIDSQAwRgIhALOV
tXKfCQXgrt/3bm7Zb6FjDdfkpNVvxRXB9xQMtCqaAiEAnTysWF2ef9Ca15/aGTJT
QpFE0VXL96zmvlTRRnOc6qY=
-----END CERTIFICATE-----
)";
const char* const kTestKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgm6iUpuGdkWQzeu7p
xA6GRlwcWSvMee640gTNFAGxD/qhRANCAATJazQDG8/Ytxsu1y1XI8KKvbHzk/RD
H9mzMK42W4cfE2DbCEtJVIAKSBaFw8sgB3I/NHDitIGyVG207jXkVNSc
-----END PRIVATE KEY-----
)";

// A server that answers the first bytes arriving on a connection with what
// `answer` makes of them, and closes the connection. With TLS it shows the
// test certificate, and `answer` gets the decrypted request.
class RawServer : public QObject {
  public:
    RawServer(bool tls, std::function<QByteArray(const QByteArray&)> answer)
        : answer_(std::move(answer)) {
        if (tls) {
            auto* secure = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(kTestCertificate));
            config.setPrivateKey(QSslKey(kTestKey, QSsl::Ec));
            secure->setSslConfiguration(config);
            server_ = secure;
        } else {
            server_ = new QTcpServer(this);
        }
        server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    received += bytes;
                    socket->write(answer_(bytes));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 Port() const { return server_->serverPort(); }
    QByteArray received;

  private:
    QTcpServer* server_ = nullptr;
    std::function<QByteArray(const QByteArray&)> answer_;
};

// What a plain HTTP server answers to bytes that are no request (a TLS
// handshake, say).
QByteArray BadRequest(const QByteArray&) {
    return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Trusts the test certificate while it lives.
class TrustTestCertificate {
  public:
    TrustTestCertificate() : saved_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = saved_;
        trusting.addCaCertificate(QSslCertificate(kTestCertificate));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }
    TrustTestCertificate(const TrustTestCertificate&) = delete;
    TrustTestCertificate& operator=(const TrustTestCertificate&) = delete;

  private:
    QSslConfiguration saved_;
};

}  // namespace

TEST_F(HttpClientTest, EveryRequestNamesABrowserAndCarriesItsHeaders) {
    server.Answer("/a", "x");
    server.Redirect("/old", "/a");
    client.Get(Url("/a"), waiter.Callback());
    ASSERT_TRUE(waiter.Wait());
    const HttpHeaders headers = {{"Referer", "https://fundf10.eastmoney.com/jjjz_006675.html"},
                                 {"X-Requested-With", "XMLHttpRequest"}};
    Waiter redirected;
    client.Get(Url("/old"), redirected.Callback(), nullptr, 0, {}, headers);
    ASSERT_TRUE(redirected.Wait());
    ASSERT_TRUE(redirected.last.ok);

    // The plain request, the one with headers, and its redirect: the headers
    // go along with the redirect (the provider checks its Referer).
    EXPECT_TRUE(QByteArray(HttpClient::kUserAgent).startsWith("Mozilla/5.0 ("));
    const QList<QByteArray> heads = server.RequestHeads();
    ASSERT_EQ(heads.size(), 3);
    for (int i = 0; i < heads.size(); ++i) {
        EXPECT_EQ(HeaderOf(heads[i], "User-Agent"), HttpClient::kUserAgent) << heads[i].data();
        for (const auto& [name, value] : headers) {
            EXPECT_EQ(HeaderOf(heads[i], name), i == 0 ? QByteArray() : value) << heads[i].data();
        }
    }
    EXPECT_EQ(server.RequestedTargets(), QStringList({"/a", "/old", "/a"}));
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithinTheHost) {
    server.Answer("/new", "here", "text/plain");
    const QByteArray sameHost = server.BaseUrl().toLatin1() + "/new?x=1";
    for (const auto& [status, location] :
         std::initializer_list<std::pair<int, QByteArray>>{{301, "/new?x=1"},
                                                           {302, "new?x=1"},
                                                           {303, sameHost},
                                                           {307, "/new?x=1"},
                                                           {308, sameHost}}) {
        SCOPED_TRACE(location.toStdString() + " " + std::to_string(status));
        server.Redirect("/old", location, status);
        Waiter w;
        client.Get(Url("/old"), w.Callback());
        ASSERT_TRUE(w.Wait());
        EXPECT_TRUE(w.last.ok);
        EXPECT_FALSE(w.last.redirectRefused);
        EXPECT_EQ(w.last.status, 200);
        EXPECT_EQ(w.last.text, "here");
        EXPECT_EQ(w.last.redirectedTo, QUrl(QString::fromLatin1(sameHost)));
    }

    // Another host, even the same machine by another name, is not asked.
    test::LocalHttpServer other;
    other.Answer("/new", "elsewhere", "text/plain");
    for (const QString& away : {QStringLiteral("http://localhost:%1/new").arg(other.Port()),
                                QStringLiteral("http://moved.example/f10/lsjz?x=1")}) {
        SCOPED_TRACE(away.toStdString());
        server.Redirect("/old", away.toLatin1());
        Waiter w;
        client.Get(Url("/old"), w.Callback());
        ASSERT_TRUE(w.Wait());
        EXPECT_FALSE(w.last.ok);
        EXPECT_FALSE(w.last.timedOut);
        EXPECT_FALSE(w.last.tlsFailed);
        EXPECT_TRUE(w.last.redirectRefused);
        EXPECT_EQ(w.last.redirectedTo, QUrl(away));
        EXPECT_TRUE(w.last.text.isEmpty());
    }
    EXPECT_EQ(other.Requests(), 0);
}

class NavApiFailureTest : public HttpClientTest {
  protected:
    // 006675's four days of 2024/1/4 .. 2024/1/9 from the JSON endpoint at base.
    NavDownloadResult Download(const QString& base) {
        std::optional<NavDownloadResult> result;
        DownloadNavHistoryFrom(NavSource::Api, client, base, QStringLiteral("006675"),
                               QDate(2024, 1, 4), QDate(2024, 1, 9),
                               [&](const NavDownloadResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result.value_or(NavDownloadResult{});
    }
};

TEST_F(NavApiFailureTest, EachWayTheEndpointFailsIsNamed) {
    const QString gone = server.BaseUrl() + QStringLiteral("/gone/lsjz");
    const struct {
        const char* what;
        std::function<void()> serve;
        NavFailure failure;
        QString message;
    } cases[] = {
        {"redirected within the host to a page that is not there",
         [&] { server.Redirect("/f10/lsjz", "/gone/lsjz"); }, NavFailure::Moved,
         QString::fromUtf8(kMsgNavMoved).arg(gone)},
        {"not there, without a redirect", [] {}, NavFailure::HttpStatus,
         QString::fromUtf8(kMsgNavHttpStatus).arg(404)},
        {"redirected to another host",
         [&] { server.Redirect("/f10/lsjz", "http://moved.example/f10/lsjz"); }, NavFailure::Moved,
         QString::fromUtf8(kMsgNavMoved).arg("http://moved.example/f10/lsjz")},
        {"a web page with 200",
         [&] { server.Answer("/f10/lsjz", "<!DOCTYPE html><html><body>维护中</body></html>"); },
         NavFailure::NotData, QString::fromUtf8(kMsgNavNotData)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.Clear();
        c.serve();
        const NavDownloadResult r = Download(server.BaseUrl());
        EXPECT_FALSE(r.complete);
        EXPECT_TRUE(r.history.isEmpty());
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(NavFailureMessage(r), c.message);
        EXPECT_EQ(NavFailureStatus(r), 3);
        EXPECT_TRUE(NavSourceUnreachable(r));
    }

    // A redirect within the host to where the data now is: the days arrive,
    // the Referer the endpoint checks went along.
    server.Clear();
    test::ServeApi(server, {{QStringLiteral("006675"), test::ReadRows("nav/nav_006675_2024.csv")}});
    server.Redirect("/v1/f10/lsjz",
                    "/f10/lsjz?fundCode=006675&pageIndex=1&pageSize=20&startDate=2024-01-04&"
                    "endDate=2024-01-09");
    const NavDownloadResult moved = Download(server.BaseUrl() + QStringLiteral("/v1"));
    EXPECT_TRUE(moved.complete) << NavFailureMessage(moved).toStdString();
    EXPECT_EQ(moved.history,
              "0.37|2024/1/4,1.2855,开放申购,开放赎回,|2024/1/5,1.2900,开放申购,开放赎回,|"
              "2024/1/8,1.2720,开放申购,开放赎回,|2024/1/9,1.2755,开放申购,开放赎回,");
}

TEST_F(NavApiFailureTest, TlsFailuresAreToldApartFromOtherFailures) {
    // https to a plain HTTP port: the 400 it answers is no TLS handshake.
    RawServer plain(false, BadRequest);
    const QString plainHttps = QStringLiteral("https://127.0.0.1:%1").arg(plain.Port());
    client.Get(QUrl(plainHttps + QStringLiteral("/x")), waiter.Callback());
    ASSERT_TRUE(waiter.Wait());
    EXPECT_FALSE(waiter.last.ok);
    EXPECT_FALSE(waiter.last.timedOut);
    EXPECT_TRUE(waiter.last.tlsFailed) << waiter.last.error.toStdString();
    EXPECT_FALSE(plain.received.isEmpty());

    // A certificate nobody vouches for. Trusted, "/down" sends the client
    // back to http on the same host, anything else answers "secure".
    const QByteArray back = server.BaseUrl().toLatin1() + "/a";
    RawServer secure(true, [&](const QByteArray& request) -> QByteArray {
        if (request.startsWith("GET /down ")) {
            return "HTTP/1.1 302 Found\r\nLocation: " + back +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        return "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure";
    });
    const QString secureBase = QStringLiteral("https://127.0.0.1:%1").arg(secure.Port());
    Waiter untrusted;
    client.Get(QUrl(secureBase + QStringLiteral("/x")), untrusted.Callback());
    ASSERT_TRUE(untrusted.Wait());
    EXPECT_FALSE(untrusted.last.ok);
    EXPECT_TRUE(untrusted.last.tlsFailed) << untrusted.last.error.toStdString();
    EXPECT_TRUE(secure.received.isEmpty());

    // Nobody listening: a network failure, https or not.
    Waiter refused;
    client.Get(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(ClosedPort())),
               refused.Callback());
    ASSERT_TRUE(refused.Wait());
    EXPECT_FALSE(refused.last.ok);
    EXPECT_FALSE(refused.last.tlsFailed) << refused.last.error.toStdString();

    // http to https on the same host is followed, and its failure is TLS.
    server.Redirect("/up", (plainHttps + QStringLiteral("/x")).toLatin1());
    const qsizetype plainBefore = plain.received.size();
    Waiter upgraded;
    client.Get(Url("/up"), upgraded.Callback());
    ASSERT_TRUE(upgraded.Wait());
    EXPECT_FALSE(upgraded.last.redirectRefused);
    EXPECT_TRUE(upgraded.last.tlsFailed) << upgraded.last.error.toStdString();
    EXPECT_GT(plain.received.size(), plainBefore);

    // Through the download: the TLS message with what the transport said.
    const NavDownloadResult viaTls = Download(plainHttps);
    EXPECT_EQ(viaTls.failure, NavFailure::Tls);
    EXPECT_FALSE(viaTls.detail.isEmpty());
    EXPECT_EQ(NavFailureMessage(viaTls), QString::fromUtf8(kMsgNavTls).arg(viaTls.detail));
    EXPECT_TRUE(NavSourceUnreachable(viaTls));
    const NavDownloadResult viaClosed =
        Download(QStringLiteral("https://127.0.0.1:%1").arg(ClosedPort()));
    EXPECT_EQ(viaClosed.failure, NavFailure::Network);

    // Trusted, the server answers; its redirect back to http is not followed
    // although the host is the same. (The client that tried before keeps
    // the TLS setup it had then: a new one reads the trust.)
    const TrustTestCertificate trust;
    HttpClient fresh;
    server.Answer("/a", "plain", "text/plain");
    const int plainRequests = server.Requests();
    Waiter ok;
    fresh.Get(QUrl(secureBase + QStringLiteral("/x")), ok.Callback());
    ASSERT_TRUE(ok.Wait());
    EXPECT_TRUE(ok.last.ok) << ok.last.error.toStdString();
    EXPECT_EQ(ok.last.text, "secure");
    Waiter down;
    fresh.Get(QUrl(secureBase + QStringLiteral("/down")), down.Callback());
    ASSERT_TRUE(down.Wait());
    EXPECT_FALSE(down.last.ok);
    EXPECT_TRUE(down.last.redirectRefused);
    EXPECT_EQ(down.last.redirectedTo, QUrl(QString::fromLatin1(back)));
    EXPECT_EQ(server.Requests(), plainRequests);
}

// --- Config.ini ------------------------------------------------------------

TEST(ConfigTest, FirstLoadWritesEveryDefault) {
    QTemporaryDir dir;
    const Config config = Config::Load(dir.path());
    EXPECT_EQ(config.BaseUrl(Endpoint::NavHistory), "http://fund.eastmoney.com");
    EXPECT_EQ(config.Host(Endpoint::EstimateTiantian), "fundgz.1234567.com.cn");
    EXPECT_EQ(config.Host(Endpoint::TrendChart), "j4.dfcfw.com");
    EXPECT_EQ(config.BaseUrl(Endpoint::UpdateServer), "");
    EXPECT_EQ(config.HistorySource(), NavSource::Api);
    EXPECT_EQ(config.HistoryBaseUrl(NavSource::Api), "https://api.fund.eastmoney.com");
    EXPECT_EQ(config.HistoryBaseUrl(NavSource::Trend), "https://fund.eastmoney.com");
    EXPECT_EQ(config.TimeoutMs(), 20000);
    EXPECT_EQ(config.ImportLimitMs(), 300000);

    const QByteArray written = test::ReadFileBytes(dir.filePath("Config.ini"));
    for (const char* line :
         {"[服务器]\r\nNavHistory=fund.eastmoney.com\r\nNavHistoryApi=https://"
          "api.fund.eastmoney.com\r\n"
          "FundDataScript=https://fund.eastmoney.com\r\nFundDirectory=fund.eastmoney.com\r\n",
          "UserGroupPage=\r\nNavHistorySource=api\r\n",
          "Estimate10jqka=gz.fund.10jqka.com.cn\r\nEstimateBatch=https://"
          "fundcomapi.tiantianfunds.com\r\nEstimateSina=https://stock.finance.sina.com.cn\r\n"
          "EstimateJqkaChart=https://gz-fund.10jqka.com.cn\r\nHoldings=https://"
          "fundmobapi.eastmoney.com\r\nHoldingsPage=https://fundf10.eastmoney.com\r\n"
          "Quotes=https://push2.eastmoney.com\r\nQuotesTencent=https://qt.gtimg.cn\r\nTrendChart=",
          "UpdateServer=\r\n", "UserGroupPage=\r\n",
          "[网络]\r\nTimeoutSeconds=20\r\nImportTimeoutSeconds=300\r\n"}) {
        EXPECT_TRUE(written.contains(Gbk(QString::fromUtf8(line)))) << line;
    }
}

TEST(ConfigTest, UserEditsAreKeptAndRead) {
    QTemporaryDir dir;
    const QByteArray user = Gbk(
        QStringLiteral("; 本机测试\r\n[服务器]\r\nNavHistory = 127.0.0.1:8080\r\n"
                       "FundDirectory=http://mirror.example/\r\nUpdateServer=\r\nNavHistorySource= "
                       "Table\r\n[网络]\r\nTimeoutSeconds=5\r\n"
                       "ImportTimeoutSeconds=60\r\n"));
    QFile file(dir.filePath("Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(user);
    file.close();

    const Config config = Config::Load(dir.path());
    EXPECT_EQ(config.BaseUrl(Endpoint::NavHistory), "http://127.0.0.1:8080");
    EXPECT_EQ(config.Host(Endpoint::FundDirectory), "mirror.example");
    EXPECT_EQ(config.HistorySource(), NavSource::Table);
    EXPECT_EQ(config.BaseUrl(Endpoint::UpdateServer), "");
    EXPECT_EQ(config.Host(Endpoint::TrendChart), "j4.dfcfw.com");
    EXPECT_EQ(config.TimeoutMs(), 5000);
    EXPECT_EQ(config.ImportLimitMs(), 60000);

    // Missing keys were added; what the user wrote is there, as written.
    const QByteArray after = test::ReadFileBytes(dir.filePath("Config.ini"));
    EXPECT_TRUE(after.startsWith(Gbk(QStringLiteral("; 本机测试\r\n[服务器]\r\n"))));
    EXPECT_TRUE(after.contains("NavHistory = 127.0.0.1:8080\r\n"));
    EXPECT_TRUE(after.contains("FundDirectory=http://mirror.example/\r\n"));
    EXPECT_TRUE(after.contains("TrendChart=j4.dfcfw.com\r\n"));
    // Nothing missing: a second load leaves the file alone.
    Config::Load(dir.path());
    EXPECT_EQ(test::ReadFileBytes(dir.filePath("Config.ini")), after);
}

TEST(ConfigTest, UnusableTimeoutsAndFoldersFallBack) {
    QTemporaryDir dir;
    for (const char* text : {"abc", "0", "-3", "", "2.5"}) {
        QFile file(dir.filePath("Config.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[网络]\r\nTimeoutSeconds=") + text + "\r\n");
        file.close();
        EXPECT_EQ(Config::Load(dir.path()).TimeoutMs(), 20000) << text;
    }
    // A folder that cannot hold the file: the defaults, and no crash.
    const Config config = Config::Load(dir.filePath("no/such/folder"));
    EXPECT_EQ(config.BaseUrl(Endpoint::FundDirectory), "http://fund.eastmoney.com");
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/Config.ini")));

    // A key may name its scheme; a bare host is reached over http.
    Config manual;
    for (const auto& [typed, base] : std::initializer_list<std::pair<const char*, const char*>>{
             {" https://example.com:81// ", "https://example.com:81"},
             {"HTTPS://example.com", "https://example.com"},
             {"http://example.com/", "http://example.com"},
             {"example.com:8080", "http://example.com:8080"},
             {"ftp://example.com", "http://example.com"},
             {"  ", ""}}) {
        manual.SetHost(Endpoint::WebSite, QString::fromUtf8(typed));
        EXPECT_EQ(manual.BaseUrl(Endpoint::WebSite), QString::fromUtf8(base)) << typed;
    }
    EXPECT_EQ(manual.Host(Endpoint::NavHistoryApi), "api.fund.eastmoney.com");
}
