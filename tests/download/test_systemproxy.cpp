#include "support/systemproxy.h"

#include <QTest>

namespace {

const char* const kProxyVariables[] = {"http_proxy", "https_proxy", "no_proxy"};

// Sets the proxy variables for one case and puts the old ones back after it.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QList<QPair<QByteArray, QByteArray>>& values) {
        for (const char* name : kProxyVariables) {
            m_before.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        for (const auto& [name, value] : values) {
            qputenv(name.constData(), value);
        }
    }
    ~ProxyEnvironment() {
        for (const Saved& saved : std::as_const(m_before)) {
            if (saved.wasSet) {
                qputenv(saved.name, saved.value);
            } else {
                qunsetenv(saved.name);
            }
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_before;
};

using Variables = QList<QPair<QByteArray, QByteArray>>;

} // namespace

class TestSystemProxy : public QObject {
    Q_OBJECT
private slots:
    void curlGetsTheProxyOfTheSettings_data();
    void curlGetsTheProxyOfTheSettings();
};

void TestSystemProxy::curlGetsTheProxyOfTheSettings_data() {
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("proxy");
    const QString plain = QStringLiteral("http://update.orvanta.invalid/orvanta/download/x.txt");
    const QString secure = QStringLiteral("https://update.orvanta.invalid/orvanta/download/x.txt");
    QTest::newRow("none") << Variables{} << plain << QByteArray();
    QTest::newRow("http proxy") << Variables{{"http_proxy", "http://proxy.invalid:3128"}} << plain
                                << QByteArray("http://proxy.invalid:3128");
    QTest::newRow("user and password kept encoded")
        << Variables{{"http_proxy", "http://anna:p%40ss%2Fw@proxy.invalid:3128/"}} << plain
        << QByteArray("http://anna:p%40ss%2Fw@proxy.invalid:3128");
    QTest::newRow("no port: curl's default, not port 0")
        << Variables{{"http_proxy", "http://proxy.invalid"}} << plain
        << QByteArray("http://proxy.invalid");
    QTest::newRow("socks5: the proxy resolves the name")
        << Variables{{"http_proxy", "socks5://proxy.invalid:1080"}} << plain
        << QByteArray("socks5h://proxy.invalid:1080");
    QTest::newRow("https has its own") << Variables{{"http_proxy", "http://plain.invalid:3128"},
                                                    {"https_proxy", "http://secure.invalid:3129"}}
                                       << secure << QByteArray("http://secure.invalid:3129");
    QTest::newRow("host left out by no_proxy")
        << Variables{{"http_proxy", "http://proxy.invalid:3128"},
                     {"no_proxy", "localhost,.orvanta.invalid"}}
        << plain << QByteArray();
    QTest::newRow("a kind curl is not given")
        << Variables{{"http_proxy", "socks4://proxy.invalid"}} << plain << QByteArray();
}

// Asked again for each case: settings changed while the program runs count.
void TestSystemProxy::curlGetsTheProxyOfTheSettings() {
    QFETCH(Variables, variables);
    QFETCH(QString, address);
    QFETCH(QByteArray, proxy);
    const ProxyEnvironment environment(variables);
    QCOMPARE(systemProxyFor(QUrl(address)), proxy);
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "test_systemproxy.moc"
