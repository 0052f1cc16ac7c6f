// The mail client against a local server: the conversation, the message's
// headers and parts, and its failures.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <QTcpServer>
#include <functional>

#include "platform/SmtpClient.h"
#include "support/SmtpListener.h"
#include "support/TestEnv.h"

namespace {

// Fixture: each test gets a fresh local listener and client. SetUp turns every client signal into
// an entry of events ("connected", "> command", "< response", "closed"), so a whole conversation
// can be compared as one list. closedCode stays -1 until SessionClosed arrives.
struct SmtpClientTest : ::testing::Test {
  TTestEnv env;
  TSmtpListener server;
  THtmlSmtpCli client;
  QStringList events;
  int closedCode = -1;

  void SetUp() override {
    // The clock seam points at the environment's clock, so the Date header asserted below follows
    // that clock rather than the wall clock.
    seams::SetClock(&env.clock);
    QObject::connect(&client, &THtmlSmtpCli::SessionConnected, [this] { events << "connected"; });
    QObject::connect(&client, &THtmlSmtpCli::Command, [this](const QString& l) { events << "> " + l; });
    QObject::connect(&client, &THtmlSmtpCli::Response, [this](const QString& l) { events << "< " + l; });
    QObject::connect(&client, &THtmlSmtpCli::SessionClosed, [this](int code, const QString&) {
      events << "closed";
      closedCode = code;
    });
  }
  // Baseline message: two recipients, a non-ASCII subject and text, and HTML whose two cid:
  // references name the two files written beside it, so the client has to embed them as related
  // inline parts. The JPEG bytes are built with an explicit length of 10 (two high bytes plus
  // "jpegdata") so the file holds exactly those bytes.
  TSmtpMessage message() {
    TSmtpMessage m;
    m.Host = server.HostPort();
    m.From = "anne@example.org";
    m.To = {"bob@example.org", "carl@example.org"};
    m.Subject = "Été à Nice";
    m.PlainText = "Voilà les photos";
    m.Html = "<html><body><img src=\"cid:IMAGE1\"><img src=\"cid:IMAGE2\"></body></html>";
    WriteTextFile(env.path("IMAGE1.jpg"), QByteArray("\xFF\xD8jpegdata", 10));
    WriteTextFile(env.path("IMAGE2.gif"), "GIF89a....");
    m.Files = {env.path("IMAGE1.jpg"), env.path("IMAGE2.gif")};
    return m;
  }
  // Send returns false when it refuses the message before connecting. Otherwise the test waits
  // until SessionClosed has set closedCode. The result says whether the close came within
  // WaitFor's time, not whether the mail was accepted; closedCode tells that.
  bool run(const TSmtpMessage& m) {
    if (!client.Send(m)) return false;
    return TSmtpListener::WaitFor([this] { return closedCode >= 0; });
  }
};

// The body of the MIME part whose headers contain AHeader.
QByteArray PartWith(const QByteArray& AData, const QByteArray& AHeader) {
  // Takes the first occurrence of AHeader anywhere in the data, so the header text has to be
  // unique to the wanted part; an absent header gives an empty result.
  const int at = AData.indexOf(AHeader);
  if (at < 0) return {};
  // The body starts after the blank line ending that part's headers (+4 skips CR LF CR LF) and
  // runs to the CR LF in front of the next boundary line.
  const int body = AData.indexOf("\r\n\r\n", at) + 4;
  return AData.mid(body, AData.indexOf("\r\n--", body) - body);
}

TEST_F(SmtpClientTest, WholeConversationAndMessageParts) {
  ASSERT_TRUE(run(message()));
  EXPECT_EQ(closedCode, 0);
  // The EHLO argument depends on the machine, so the third event is checked only for its prefix
  // and then reused as it stands inside the expected list.
  const QString ehlo = events.value(2);
  EXPECT_TRUE(ehlo.startsWith("> EHLO ")) << ehlo.toStdString();
  // Expected order: greeting, EHLO, MAIL FROM, one RCPT TO per recipient in list order, DATA, the
  // 250 after the message, QUIT, then closed. Nothing is reported between the 354 and the 250, so
  // the message text never shows up as commands.
  EXPECT_EQ(events, (QStringList{"connected", "< 220 test.local ESMTP ready", ehlo, "< 250 test.local",
                                 "> MAIL FROM:<anne@example.org>", "< 250 ok", "> RCPT TO:<bob@example.org>",
                                 "< 250 ok", "> RCPT TO:<carl@example.org>", "< 250 ok", "> DATA",
                                 "< 354 end data with <CR><LF>.<CR><LF>", "< 250 2.0.0 queued as 42", "> QUIT",
                                 "< 221 bye", "closed"}));
  // In the listener's own record, nothing follows its answer to QUIT.
  EXPECT_EQ(server.Transcript.last(), "S: 221 bye");

  const QByteArray& d = server.Data;
  // The top-level headers are everything before the first blank line. startsWith requires
  // Content-Type to be the very first header.
  const QByteArray head = d.left(d.indexOf("\r\n\r\n"));
  EXPECT_TRUE(head.startsWith("Content-Type: multipart/alternative; boundary=")) << head.constData();
  EXPECT_TRUE(head.contains("\r\nFrom: anne@example.org\r\n"));
  EXPECT_TRUE(head.contains("\r\nTo: bob@example.org, carl@example.org\r\n"));
  // The subject is non-ASCII, so it travels as an encoded word: base64 of its UTF-8 bytes inside
  // =?UTF-8?B?...?=.
  EXPECT_TRUE(head.contains("\r\nSubject: =?UTF-8?B?" + QString("Été à Nice").toUtf8().toBase64() + "?="));
  EXPECT_TRUE(head.contains("\r\nDate: 17 May 2026 14:30:15"));
  // Plain text first, then the HTML with its pictures, each named by its Content-ID.
  const int plain = d.indexOf("Content-Type: text/plain; charset=UTF-8");
  const int related = d.indexOf("Content-Type: multipart/related; boundary=");
  const int html = d.indexOf("Content-Type: text/html; charset=UTF-8");
  const int image1 = d.indexOf("Content-ID: <IMAGE1>");
  const int image2 = d.indexOf("Content-ID: <IMAGE2>");
  EXPECT_TRUE(plain > 0 && plain < related && related < html && html < image1 && image1 < image2);
  // The plain part is quoted-printable: à is the UTF-8 bytes C3 A0, written =C3=A0, while ASCII
  // passes unchanged.
  EXPECT_EQ(PartWith(d, "text/plain"), "Voil=C3=A0 les photos");
  EXPECT_TRUE(PartWith(d, "text/html").contains("cid:IMAGE1"));
  // Image bodies are base64, and decoding must give back the exact file bytes, including the two
  // high leading bytes.
  EXPECT_EQ(QByteArray::fromBase64(PartWith(d, "Content-ID: <IMAGE1>")), QByteArray("\xFF\xD8jpegdata", 10));
  EXPECT_EQ(QByteArray::fromBase64(PartWith(d, "Content-ID: <IMAGE2>")), "GIF89a....");
  // Pictures go as inline parts carrying their file name; the word "attachment" must not appear
  // anywhere in the data.
  EXPECT_TRUE(d.contains("Content-Disposition: inline; filename=\"IMAGE2.gif\""));
  EXPECT_FALSE(d.contains("attachment"));
}

// A line break inside header text becomes spaces instead of a new line. "Hello\r\nBcc: ..." turns
// into "Hello  Bcc: ...", one space for CR and one for LF, so the Bcc text stays inside the
// Subject and From values.
TEST_F(SmtpClientTest, LineBreaksCannotAddHeadersOrCommands) {
  TSmtpMessage m = message();
  m.Subject = "Hello\r\nBcc: eve@example.org";
  m.FromName = "Anne\r\nBcc: eve@example.org";
  ASSERT_TRUE(run(m));
  const QByteArray head = server.Data.left(server.Data.indexOf("\r\n\r\n"));
  EXPECT_FALSE(head.contains("\r\nBcc:"));
  EXPECT_TRUE(head.contains("\r\nSubject: Hello  Bcc: eve@example.org\r\n")) << head.constData();
  EXPECT_TRUE(head.contains("\r\nFrom: \"Anne  Bcc: eve@example.org\" <anne@example.org>\r\n")) << head.constData();
  // An address with a line break is no address: neither a command nor a header comes of it.
  for (const char* to : {"bob@example.org\r\nRCPT TO:<eve@example.org>", "bob@example.org\nBcc: eve@example.org"}) {
    m = message();
    m.To = {to};
    // Send refuses these before connecting. That is why the listener's connection count checked
    // below is still 1, from the single run above.
    EXPECT_FALSE(client.Send(m)) << to;
    m = message();
    m.From = to;
    EXPECT_FALSE(client.Send(m)) << to;
  }
  EXPECT_EQ(server.Connections, 1);
  // HeaderSafe trims the ends, turns tab, CR and LF each into one space and leaves no DEL, so "
  // a\tb\r\nc\x7f " gives "a b  c".
  EXPECT_EQ(THtmlSmtpCli::HeaderSafe(" a\tb\r\nc\x7f "), "a b  c");
}

// The listener answers RCPT with 550, so the first recipient is refused. The client closes with a
// nonzero code before DATA, and no message content reaches the listener.
TEST_F(SmtpClientTest, RefusalEndsTheTransferWithTheServersAnswer) {
  server.Answers["RCPT"] = "550 5.1.1 no such user";
  ASSERT_TRUE(run(message()));
  EXPECT_NE(closedCode, 0);
  EXPECT_TRUE(events.contains("< 550 5.1.1 no such user"));
  EXPECT_FALSE(events.contains("> DATA"));
  EXPECT_TRUE(server.Data.isEmpty());
}

TEST_F(SmtpClientTest, SilentServerNeverConnectsAndAbortClosesAtOnce) {
  // With the greeting cleared, the listener accepts the TCP connection but never sends its 220.
  // The client keeps running yet never reports SessionConnected.
  server.Greeting.clear();
  ASSERT_TRUE(client.Send(message()));
  // The result is ignored: this only gives the listener up to 3 s to see the connection.
  TSmtpListener::WaitFor([this] { return server.Connections > 0; }, 3000);
  EXPECT_FALSE(client.Connected());
  EXPECT_TRUE(client.Running());
  // Abort reports the close at once: by the time it returns, "closed" is the only event and
  // Running is false.
  client.Abort();
  EXPECT_EQ(events, QStringList{"closed"});
  EXPECT_FALSE(client.Running());
  // What the aborted transfer still does is not told.
  TSmtpListener::WaitFor([] { return false; }, 200);
  EXPECT_EQ(events, QStringList{"closed"});
}

// Every refusal here happens inside Send. The connection count of 0 at the end shows none of them
// reached the listener, and each leaves an error text.
TEST_F(SmtpClientTest, RefusesWhatIsNoServerOrSender) {
  // Rejected hosts: a path, a space, a user part, an empty string, a port above 65535, and a URL
  // scheme.
  for (const char* host : {"smtp.example.org/x", "a b", "user@host", "", "host:99999", "smtp://host"}) {
    TSmtpMessage m = message();
    m.Host = host;
    EXPECT_FALSE(client.Send(m)) << host;
    EXPECT_FALSE(client.ErrorText().isEmpty());
  }
  // MAIL FROM and RCPT TO take an address alone.
  for (const char* address : {"a@b.c> SIZE=1", "alice @example.org", "alice@exa mple.org", "<a@b.c>", "a@b.c\tx"}) {
    TSmtpMessage m = message();
    m.From = address;
    EXPECT_FALSE(client.Send(m)) << address;
    EXPECT_TRUE(client.ErrorText().startsWith("Not a sender address")) << address;
    m = message();
    // << appends to the two valid recipients, so a single bad address among good ones is enough to
    // refuse the message.
    m.To << address;
    EXPECT_FALSE(client.Send(m)) << address;
    EXPECT_TRUE(client.ErrorText().startsWith("Not a recipient address")) << address;
  }
  // Without a recipient libcurl would run another command in place of a mail.
  TSmtpMessage m = message();
  // Addresses that are empty or only whitespace don't count, so this list leaves no recipient at
  // all.
  m.To = QStringList{"", " \r\n"};
  EXPECT_FALSE(client.Send(m));
  EXPECT_EQ(client.ErrorText(), "No recipient");
  m = message();
  // A listed file that does not exist is refused up front as well.
  m.Files << env.path("missing.jpg");
  EXPECT_FALSE(client.Send(m));
  EXPECT_EQ(server.Connections, 0);
}

// ---- TLS and login, against the listener speaking TLS with certificates
// made for the run and trusted through the test's own authority file.
struct SmtpTlsTest : SmtpClientTest {
  // Certificates shared by the run. An empty CaFile means they could not be made, and SetUp stops
  // the test.
  const TTestCertificates& certs = TTestCertificates::Get();
  void SetUp() override {
    SmtpClientTest::SetUp();
    ASSERT_FALSE(certs.CaFile.isEmpty()) << "openssl made no certificates";
    // The trusted authority file is set on the class rather than on one client. TearDown clears it
    // so that later tests start without it.
    THtmlSmtpCli::SetTrustedCaFile(certs.CaFile);
    // The listener offers STARTTLS and both PLAIN and LOGIN, and takes no mail without a login.
    server.Tls = TSmtpListener::tlsStartTls;
    server.AuthMechanisms = "PLAIN LOGIN";
    server.RequireAuth = true;
  }
  void TearDown() override { THtmlSmtpCli::SetTrustedCaFile(QString()); }
  // The password holds a non-ASCII letter and a space, so its UTF-8 and base64 forms are
  // distinctive enough to search for in what the client reports.
  TSmtpMessage secured() {
    TSmtpMessage m = message();
    m.Password = "p\u00e4ss w0rd";
    return m;
  }
};

TEST_F(SmtpTlsTest, StartTlsThenLoginThenTheMessage) {
  ASSERT_TRUE(run(secured()));
  // Classify maps the close code to a failure cause, and None means delivered. On failure, the
  // events are printed to show where the conversation stopped.
  EXPECT_EQ(THtmlSmtpCli::Classify(closedCode), TSmtpFailure::None) << events.join("\n").toStdString();
  EXPECT_TRUE(server.Transcript.contains("C: STARTTLS"));
  // EncryptedAtMail is the listener's record that the channel was already encrypted when MAIL FROM
  // arrived.
  EXPECT_TRUE(server.EncryptedAtMail);
  EXPECT_EQ(server.AuthUser, "anne@example.org");
  EXPECT_EQ(server.AuthPassword, QString("p\u00e4ss w0rd"));
  EXPECT_FALSE(server.Data.isEmpty());
  // What the client tells of the conversation never carries the secret.
  const QString told = events.join("\n");
  EXPECT_TRUE(told.contains("> AUTH PLAIN")) << told.toStdString();
  EXPECT_FALSE(told.contains(QString("p\u00e4ss")));
  const QByteArray plain = QByteArray("\0anne@example.org\0", 18) + QString("p\u00e4ss w0rd").toUtf8();
  EXPECT_FALSE(told.contains(QString::fromLatin1(plain.toBase64())));
}

TEST_F(SmtpTlsTest, LoginMechanismIsTakenWhenTheServerOffersOnlyIt) {
  server.AuthMechanisms = "LOGIN";
  ASSERT_TRUE(run(secured()));
  EXPECT_EQ(closedCode, 0);
  EXPECT_EQ(server.AuthPassword, QString("p\u00e4ss w0rd"));
  const QString told = events.join("\n");
  // LOGIN sends the password base64-encoded on its own, so that string in particular must be
  // absent from the reported commands.
  EXPECT_FALSE(told.contains(QString::fromLatin1(QString("p\u00e4ss w0rd").toUtf8().toBase64())));
}

// Each case changes the listener or the message away from the secured baseline, runs once, and
// checks the cause Classify reports. No case may deliver any data.
TEST_F(SmtpTlsTest, FailuresByCause) {
  struct Case {
    const char* name;
    std::function<void(SmtpTlsTest&, TSmtpMessage&)> arrange;
    TSmtpFailure expected;
  };
  const Case cases[] = {
      {"refused login", [](SmtpTlsTest& t, TSmtpMessage&) { t.server.Answers["AUTH"] = "535 5.7.8 bad credentials"; },
       TSmtpFailure::Login},
      {"certificate nobody trusts", [](SmtpTlsTest& t, TSmtpMessage&) { t.server.Rogue = true; },
       TSmtpFailure::Certificate},
      {"STARTTLS required but not offered",
       [](SmtpTlsTest& t, TSmtpMessage& m) {
         // STARTTLS is demanded explicitly while the listener offers no TLS at all.
         t.server.Tls = TSmtpListener::tlsNone;
         m.Security = TSmtpSecurity::StartTls;
       },
       TSmtpFailure::NoEncryption},
      {"no password where one is required", [](SmtpTlsTest&, TSmtpMessage& m) { m.Password.clear(); },
       TSmtpFailure::Refused},
  };
  for (const Case& c : cases) {
    // Transcript and closedCode are reset before each run, and the listener's changed settings
    // after it, so one case never leaks into the next.
    server.Transcript.clear();
    TSmtpMessage m = secured();
    c.arrange(*this, m);
    closedCode = -1;
    ASSERT_TRUE(run(m)) << c.name;
    EXPECT_EQ(THtmlSmtpCli::Classify(closedCode), c.expected) << c.name << " " << closedCode;
    EXPECT_TRUE(server.Data.isEmpty()) << c.name;
    server.Answers.clear();
    server.Rogue = false;
    server.Tls = TSmtpListener::tlsStartTls;
  }
  // Nothing listens: the connection is refused.
  TSmtpMessage m = secured();
  {
    // Port 0 lets the system choose a free port. The probe is destroyed at the end of the block,
    // so the port number is known and nothing listens on it when the client connects.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m.Host = QString("127.0.0.1:%1").arg(probe.serverPort());
  }
  closedCode = -1;
  ASSERT_TRUE(run(m));
  EXPECT_EQ(THtmlSmtpCli::Classify(closedCode), TSmtpFailure::Connect);
}

// A server on an ordinary port that offers a login but no STARTTLS: the
// password would cross the network readable, so the client stops before AUTH.
TEST_F(SmtpTlsTest, PasswordNeverCrossesAPlainConnection) {
  // This listener asks for a login but offers no TLS.
  server.Tls = TSmtpListener::tlsNone;
  // The listener's port gets the opportunistic default. The client may carry mail in the clear
  // that way, but not the password.
  ASSERT_EQ(THtmlSmtpCli::SecurityForPort(server.Port()), TSmtpSecurity::StartTlsIfOffered);
  ASSERT_TRUE(run(secured()));
  EXPECT_EQ(THtmlSmtpCli::Classify(closedCode), TSmtpFailure::NoEncryption) << closedCode;
  // None of AUTH, MAIL, RCPT or DATA may appear: the client stops as soon as it learns there is no
  // STARTTLS.
  EXPECT_TRUE(server.Transcript.filter(QRegularExpression("^C: (AUTH|MAIL|RCPT|DATA)")).isEmpty())
      << server.Transcript.join("\n").toStdString();
  EXPECT_TRUE(server.AuthPassword.isEmpty());
  EXPECT_TRUE(server.Data.isEmpty());
  const QByteArray secret = QString("p\u00e4ss w0rd").toUtf8();
  // The password must be absent from every line, in raw UTF-8 and in base64 alike.
  for (const QString& line : server.Transcript) {
    EXPECT_FALSE(line.toUtf8().contains(secret));
    EXPECT_FALSE(line.toUtf8().contains(secret.toBase64()));
  }
  // Without a password the same server still takes the mail in the clear.
  server.RequireAuth = false;
  server.Transcript.clear();
  closedCode = -1;
  TSmtpMessage m = message();
  ASSERT_TRUE(run(m));
  EXPECT_EQ(closedCode, 0) << events.join("\n").toStdString();
  // A count of zero AUTH lines: with no password, no login is attempted.
  EXPECT_FALSE(server.Transcript.filter(QRegularExpression("^C: AUTH")).size());
  EXPECT_FALSE(server.Data.isEmpty());
}

TEST_F(SmtpTlsTest, ImplicitTlsFromTheFirstByte) {
  // The listener speaks TLS from the first byte and the message asks for implicit TLS. So no
  // STARTTLS command appears, yet MAIL FROM is already encrypted.
  server.Tls = TSmtpListener::tlsImplicit;
  TSmtpMessage m = secured();
  m.Security = TSmtpSecurity::ImplicitTls;
  ASSERT_TRUE(run(m));
  EXPECT_EQ(closedCode, 0) << events.join("\n").toStdString();
  EXPECT_FALSE(server.Transcript.contains("C: STARTTLS"));
  EXPECT_TRUE(server.EncryptedAtMail);
  EXPECT_EQ(server.AuthPassword, QString("p\u00e4ss w0rd"));
  // Over implicit TLS too, a certificate nobody vouches for stops the mail.
  server.Rogue = true;
  closedCode = -1;
  ASSERT_TRUE(run(m));
  EXPECT_EQ(THtmlSmtpCli::Classify(closedCode), TSmtpFailure::Certificate);
}

TEST(SmtpSecurity, PortDecidesWhenNotSaid) {
  // Only 465 and 587 get a fixed mode here. The other ports tested, 25 and 2525, get STARTTLS when
  // the server offers it.
  EXPECT_EQ(THtmlSmtpCli::SecurityForPort(465), TSmtpSecurity::ImplicitTls);
  EXPECT_EQ(THtmlSmtpCli::SecurityForPort(587), TSmtpSecurity::StartTls);
  EXPECT_EQ(THtmlSmtpCli::SecurityForPort(25), TSmtpSecurity::StartTlsIfOffered);
  EXPECT_EQ(THtmlSmtpCli::SecurityForPort(2525), TSmtpSecurity::StartTlsIfOffered);
}

TEST_F(SmtpClientTest, HeadersAreSevenBitWithMessageIdAndNames) {
  TSmtpMessage m = message();
  // The display name is non-ASCII and holds quotes. It is sent whole as an encoded word, quotes
  // included, rather than as a quoted string.
  m.FromName = "Zo\u00eb \"la\" Photographe";
  ASSERT_TRUE(run(m));
  const QByteArray head = server.Data.left(server.Data.indexOf("\r\n\r\n"));
  // Every header byte must be below 128.
  for (char c : head) ASSERT_LT(static_cast<unsigned char>(c), 128) << head.constData();
  EXPECT_TRUE(head.contains("\r\nFrom: =?UTF-8?B?" + QString("Zo\u00eb \"la\" Photographe").toUtf8().toBase64() +
                            "?= <anne@example.org>\r\n"))
      << head.constData();
  // The Message-ID local part is 36 hex digits or hyphens, the length of a textual UUID. Its
  // domain is the sender's, and it must end its header line.
  const QRegularExpression id("\r\nMessage-ID: <[0-9a-f-]{36}@example\\.org>(\r\n|$)");
  EXPECT_TRUE(id.match(QString::fromLatin1(head)).hasMatch()) << head.constData();
  // An ASCII display name is wrapped in double quotes, with a backslash in front of each quote
  // inside it.
  EXPECT_EQ(THtmlSmtpCli::Mailbox("Anne \"A\" Smith", "a@b.c"), "\"Anne \\\"A\\\" Smith\" <a@b.c>");
}

// Named recipients: the names in the To header, the addresses alone in the
// envelope; a long list folds between recipients.
TEST_F(SmtpClientTest, RecipientsCarryTheirNamesInTheHeaderOnly) {
  TSmtpMessage m = message();
  m.To = {"zoe@example.org", "al@example.org", "bob@example.org"};
  // ToNames is shorter than To, so the third address has no name and appears bare.
  m.ToNames = {"Zo\u00e9 M\u00fcller", "Smith, Al"};
  ASSERT_TRUE(run(m));
  EXPECT_EQ(closedCode, 0);
  // The envelope carries addresses only, in list order, whatever the names.
  EXPECT_EQ(server.Transcript.filter("C: RCPT"),
            (QStringList{"C: RCPT TO:<zoe@example.org>", "C: RCPT TO:<al@example.org>", "C: RCPT TO:<bob@example.org>"}));
  const QByteArray head = server.Data.left(server.Data.indexOf("\r\n\r\n"));
  const QByteArray zoe = "=?UTF-8?B?" + QString("Zo\u00e9 M\u00fcller").toUtf8().toBase64() + "?= <zoe@example.org>";
  // The non-ASCII name becomes an encoded word, and the ASCII name containing a comma is quoted so
  // the comma isn't read as a separator. The line folds as CR LF plus a space right after the
  // first recipient's comma.
  EXPECT_TRUE(head.contains("\r\nTo: " + zoe + ",\r\n \"Smith, Al\" <al@example.org>, bob@example.org\r\n"))
      << head.constData();

  // Forty named recipients: no header line grows past the length mail advises.
  m.To.clear();
  m.ToNames.clear();
  for (int i = 0; i < 40; ++i) {
    m.To << QString("friend%1@example.org").arg(i);
    m.ToNames << QString("Fr\u00e9d\u00e9ric Number %1").arg(i);
  }
  // BuildHeaders gives the header lines without sending. The To header is a single entry whose
  // folds are the CR LFs inside it.
  const QString to = THtmlSmtpCli::BuildHeaders(m, "now").filter(QRegularExpression("^To: ")).value(0);
  // Splitting that entry at CR LF yields each physical line, and each must stay within 78
  // characters while all 40 addresses stay present.
  for (const QString& line : to.split("\r\n")) EXPECT_LE(line.size(), 78) << line.toStdString();
  EXPECT_EQ(to.count("<friend"), 40);
  // Two calls for the same sender must differ, so the ID is not derived from the address alone.
  EXPECT_NE(THtmlSmtpCli::NewMessageId("a@b.c"), THtmlSmtpCli::NewMessageId("a@b.c"));
}

}  // namespace
