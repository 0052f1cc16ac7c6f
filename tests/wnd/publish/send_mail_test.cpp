// The mail window against a mail server started by the test on a local
// port: the whole exchange of a page mail and of a picture mail, a refusal,
// an answer the window does not know, a server that never greets; and the
// address book on a real catalogue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "dm/DataMod.h"
#include "cpn/MovingImage.h"
#include "lib/app/AppServices.h"
#include "lib/app/MailAccount.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/Registry.h"
#include "platform/SmtpClient.h"
#include "support/SmtpListener.h"
#include "support/TestCatalogue.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestLayout.h"
#include "support/TestSecrets.h"
#include "wnd/publish/MailComposer.h"
#include "wnd/publish/MailList.h"
#include "wnd/Main.h"
#include "wnd/album/Settings.h"
#include "wnd/publish/SendMail.h"

namespace {

// Copies every file under `from` to the same relative path under `to`, creating folders as needed.
// The relative part is cut by the length of `from`, so `from` must be the exact prefix the
// iterator yields. For example, "/src/HTML/css/a.css" with from "/src/HTML" lands at to +
// "/css/a.css". QFile::copy does not overwrite an existing file, and its result is ignored here.
void CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QString t = to + f.mid(from.size());
    QDir().mkpath(QFileInfo(t).path());
    QFile::copy(f, t);
  }
}

// Each test gets a fresh environment, catalogue and listening mail server. The dialog hook set in
// SetUp fills `boxes` and `asked`, so tests read what the user was told instead of clicking
// through dialogs.
struct MailTest : ::testing::Test {
  TTestEnv env;
  std::unique_ptr<TDM> dm;
  QString db;
  // The listener's HostPort is written into SETTING.SMTP in SetUp. Tests change its Answers,
  // Greeting, delays and TLS fields to make it refuse, stall or ask for a login, and read back
  // Transcript, Data and Connections.
  TSmtpListener server;
  QStringList boxes;    // message boxes shown
  QStringList asked;    // questions asked
  // Decides how every question dialog is answered: mrOk while true, mrCancel once a test sets it
  // false.
  bool answerYes = true;
  // Keys of the page and the two pictures SetUp creates. They stay -1 only if SetUp failed before
  // creating them.
  int pageKey = -1, pict1 = -1, pict2 = -1;

  // The settings row is updated before the data module is built, so the module opens with the
  // listener's address, the sender and the user name already in place.
  void SetUp() override {
    env.writeMachineKey("ENGLISH");
    db = MakeTestCatalogue(env);
    CopyTree(SourcePath("/assets/HTML"), env.path("HTML"));
    QFile::copy(SourcePath("/assets/webbased.dat"), env.path("webbased.dat"));
    RunTestSql(db, {QString("UPDATE SETTING SET SMTP = '%1', MAIL = 'anne@example.org', SOFT_USER = 'Anne', "
                            "SMTP_DELAY = 5")
                        .arg(server.HostPort())});
    dm = std::make_unique<TDM>();
    // The dictionary must load for gQivLang.Text to return the strings the assertions compare
    // against. If it fails, the remaining setup is abandoned.
    ASSERT_TRUE(gQivLang.ImpDictFromFile(SourcePath("/assets/pictavo.dic")));
    gHistoryTips.clear();
    // Every dialog the code under test shows comes here instead of running. Information boxes are
    // recorded, questions are recorded and answered from answerYes, and anything else is accepted
    // with mrOk.
    env.ui.answer = [this](QDialog* d) {
      if (auto* box = qobject_cast<TfKnowMsg*>(d)) boxes << box->lblWarning->text();
      if (auto* ask = qobject_cast<TfAskMsg*>(d)) {
        asked << ask->lblQuestion->text();
        return int(answerYes ? mrOk : mrCancel);
      }
      return int(mrOk);
    };
    QDir().mkpath(GetImagesFolder());
    // One album holding one page, named with angle brackets so tests can check that the name is
    // escaped in HTML and left raw in the Subject header.
    dm->ibAlbum.Append();
    dm->ibAlbumNAME->SetAsString("Summer");
    dm->ibAlbum.Post();
    dm->ibPage.Append();
    dm->ibPageNAME->SetAsString("The <beach>");
    dm->ibPageORDER->SetAsInteger(1);
    dm->ibPage.Post();
    pageKey = dm->ibPagePAGE_KEY->AsInteger();
    // The first picture has a caption, a date shown with it and a comment. Its file is 64x48 but
    // it is placed 120x90 on the page, which PageMailWholeExchange reads back.
    pict1 = addPicture("one.jpg", 10, 20, 120, 90, "Sand & sea", "T", QDate(2006, 7, 14), "A comment");
    // The second picture has no caption, no date shown and no comment, so the HTML block under it
    // has no caption band.
    pict2 = addPicture("two.jpg", 200, 40, 80, 60, "", "F", QDate(), "");
    dm->Commit();
  }
  // Releases the data module at the end of every test. Tests that already reset it, such as the
  // STARTTLS login test, leave a null pointer, and resetting that does nothing.
  void TearDown() override { dm.reset(); }
  // Writes a 64x48 dark-cyan JPEG under the images folder, then appends a picture row that places
  // it at the given position and size. Returns the key the row received on Post.
  int addPicture(const QString& file, int left, int top, int w, int h, const QString& desc, const QString& showDate,
                 const QDate& date, const QString& comment) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    jpegcodec::EncodeFile(img, GetImageFilePath(file), 90);
    dm->ibPicture.Append();
    dm->ibPicturePICTPATH->SetAsString(file);
    dm->ibPictureLEFT->SetAsInteger(left);
    dm->ibPictureTOP->SetAsInteger(top);
    dm->ibPictureWIDTH->SetAsInteger(w);
    dm->ibPictureHEIGHT->SetAsInteger(h);
    dm->ibPictureDESCRIPTION->SetAsString(desc);
    dm->ibPictureSHOWDATE->SetAsString(showDate);
    dm->ibPictureDATE->SetAsDate(date);
    dm->ibPictureCOMMENT->SetAsString(comment);
    dm->ibPicture.Post();
    return dm->ibPicturePICT_KEY->AsInteger();
  }
  // Builds an unshown mail window for the given mode. Page mode is tied to the page key and its
  // preview. Any other mode is tied to pict1 and one.jpg. Tests that need focus or geometry call
  // show() themselves.
  std::unique_ptr<TfSendMail> window(TMailMode mode) {
    auto w = std::make_unique<TfSendMail>();
    w->SetMailMode(mode);
    if (mode == mmPage) {
      w->SetRecordKey(pageKey);
      w->ShowPageGlyph(TMailComposer::PagePreview(pageKey));
    } else {
      w->SetRecordKey(pict1);
      w->ShowPictureGlyph(QImage(GetImageFilePath("one.jpg")));
    }
    return w;
  }
  // Sends and waits until the exchange is over.
  void send(TfSendMail& w, const QString& to = "bob@example.org; Carl@Example.org;") {
    w.cboTo->setEditText(to);
    w.btnSendClick();
    ASSERT_TRUE(TSmtpListener::WaitFor([&] { return !w.FRunning; }, 15000));
  }
  // Returns the server transcript without the client's EHLO lines. The server's reply to EHLO
  // stays, so the expected lists hold every other command and answer in order.
  QStringList commands() const {
    QStringList out;
    for (const QString& l : server.Transcript)
      if (!l.startsWith("C: EHLO")) out << l;
    return out;
  }
  // Returns the body of the first MIME part whose headers contain `header`: from the blank line
  // after it up to the next line starting with "--". For example, "Content-ID:
  // <IMAGE1>...\r\n\r\nAAAA\r\n--b" gives "AAAA". Returns an empty array when the header is
  // absent.
  static QByteArray partWith(const QByteArray& data, const QByteArray& header) {
    const int at = data.indexOf(header);
    if (at < 0) return {};
    const int body = data.indexOf("\r\n\r\n", at) + 4;
    return data.mid(body, data.indexOf("\r\n--", body) - body);
  }
  static QString html(const QByteArray& data) { return quotedPrintable(data, "Content-Type: text/html"); }
  // Decodes a quoted-printable part. Soft line breaks "=\r\n" are removed first, then each "=XX"
  // becomes the byte of hex XX, and the result is read as UTF-8. For example, "Sand =26 sea"
  // becomes "Sand & sea". An "=" without two characters after it is copied as it stands.
  static QString quotedPrintable(const QByteArray& data, const QByteArray& header) {
    QByteArray qp = partWith(data, header);
    qp.replace("=\r\n", "");
    QByteArray out;
    for (int i = 0; i < qp.size(); ++i) {
      if (qp[i] == '=' && i + 2 < qp.size()) {
        out += char(qp.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
      } else {
        out += qp[i];
      }
    }
    return QString::fromUtf8(out);
  }
};

// Nothing waiting in the window's event loop runs inside the mail's
// preparation: a call queued before Send (as a hand-over or a timer's
// command is queued) runs once the page's pictures are written, never
// between the status lines of the preparation.
TEST_F(MailTest, NothingQueuedRunsInsideTheMailsPreparation) {
  // The zero-delay timer is queued before Send, so it runs at the first point where the window
  // lets the event loop turn. The three checks pin that point down: it must have run, it must not
  // see the status from before Send, and it must not see the preparation status.
  auto w = window(mmPage);
  w->show();
  const QString before = w->StatusText();
  QString seen = "never ran";
  QTimer::singleShot(0, w.get(), [&] { seen = w->StatusText(); });
  send(*w);
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  EXPECT_NE(seen, "never ran");
  EXPECT_NE(seen, before) << "ran before the preparation";
  EXPECT_NE(seen, gQivLang.Text(351)) << "ran inside the preparation";
}

TEST_F(MailTest, PageMailWholeExchange) {
  // The subject field starts with the page name as stored. The message field is hidden in page
  // mode.
  auto w = window(mmPage);
  EXPECT_EQ(w->edObject->text(), "The <beach>");
  EXPECT_TRUE(w->meMessage->isHidden());
  send(*w);
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  // The exact dialogue with two recipients: one RCPT per address in the order typed, "D" where the
  // server took the message data, then QUIT. Any extra or reordered command fails here.
  EXPECT_EQ(commands(), (QStringList{"S: 220 test.local ESMTP ready", "S: 250 test.local",
                                     "C: MAIL FROM:<anne@example.org>", "S: 250 ok", "C: RCPT TO:<bob@example.org>",
                                     "S: 250 ok", "C: RCPT TO:<Carl@Example.org>", "S: 250 ok", "C: DATA",
                                     "S: 354 end data with <CR><LF>.<CR><LF>", "D", "S: 250 2.0.0 queued as 42",
                                     "C: QUIT", "S: 221 bye"}));
  // Data holds the message exactly as the server received it, headers first.
  const QByteArray& d = server.Data;
  // The subject is the user name from the settings, " - ", and the page name with its angle
  // brackets left as they are.
  EXPECT_TRUE(d.contains("\r\nSubject: Anne - The <beach>\r\n"));
  // The trailing ";" and the space after the first ";" leave no empty recipient. The header joins
  // the addresses with ", " and keeps their case.
  EXPECT_TRUE(d.contains("\r\nTo: bob@example.org, Carl@Example.org\r\n"));
  EXPECT_TRUE(d.contains("\r\nFrom: \"Anne\" <anne@example.org>\r\n"));
  // The two pictures, then the logo, as inline parts 1 to 3.
  for (const char* part : {"Content-ID: <IMAGE1>\r\nContent-Disposition: inline; filename=\"IMAGE1.jpg\"",
                           "Content-ID: <IMAGE2>\r\nContent-Disposition: inline; filename=\"IMAGE2.jpg\"",
                           "Content-ID: <IMAGE3>\r\nContent-Disposition: inline; filename=\"IMAGE3.gif\""})
    EXPECT_TRUE(d.contains(part)) << part;
  // Two pictures plus the logo make exactly three inline parts, so no fourth Content-ID may
  // appear.
  EXPECT_FALSE(d.contains("<IMAGE4>"));
  // The first inline part is base64 JPEG. Decoded, it must measure 120x90, the placement size from
  // addPicture, not the 64x48 of the file on disk.
  const QImage first = jpegcodec::Decode(QByteArray::fromBase64(partWith(d, "Content-ID: <IMAGE1>")));
  EXPECT_EQ(first.size(), QSize(120, 90)) << "the picture at its size on the page";
  const QString h = html(d);
  for (const char* cid : {"cid:IMAGE1", "cid:IMAGE2", "cid:IMAGE3"}) EXPECT_TRUE(h.contains(cid)) << cid;
  // The caption joins the description and the date as "(14 Jul 2006)", and its "&" appears as
  // "&amp;" in the HTML.
  EXPECT_TRUE(h.contains("Sand &amp; sea (14 Jul 2006)")) << "catalogue text escaped";
  // The picture without a caption has no caption band under it: its block
  // closes right after the picture.
  const int second = h.indexOf(QString("id=\"pict%1\"").arg(pict2));
  ASSERT_GE(second, 0);
  const QString block = h.mid(second, h.indexOf("</div>", second) - second);
  EXPECT_EQ(block.count("<div"), 0) << block.toStdString();
  const int captioned = h.indexOf(QString("id=\"pict%1\"").arg(pict1));
  EXPECT_EQ(h.mid(captioned, h.indexOf("</div>", captioned) - captioned).count("<div"), 1)
      << "the captioned one has its band";
  // The page name reaches the HTML escaped, and the raw "<beach>" never appears, not even inside a
  // tag.
  EXPECT_TRUE(h.contains("The &lt;beach&gt;"));
  EXPECT_FALSE(h.contains("<beach>"));
  // The template placeholder for the pictures must have been replaced by the picture section.
  EXPECT_FALSE(h.contains("%IMAGE-SECTION%"));
  // The text part tells what the HTML shows, as text.
  EXPECT_EQ(quotedPrintable(d, "Content-Type: text/plain"),
            "Sand & sea (14 Jul 2006)\r\n\r\n" + gQivLang.Text(274) + "\r\n" + gQivLang.Text(276));

  // Both recipients went into the address book, once each.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 2);
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL WHERE EMA_MAIL = 'Carl@Example.org'").toInt(), 1);
  // The log file written during the send holds the connection line and the server's final answer,
  // quoted.
  const QString log = ReadTextFile(env.path(PV_LOG_FILE));
  EXPECT_TRUE(log.contains(gQivLang.Text(342))) << "connected";
  EXPECT_TRUE(log.contains(gQivLang.Text(363) + " \"250 2.0.0 queued as 42\""));
  // The folder the message was composed in is removed once the send ends.
  EXPECT_FALSE(QFileInfo::exists(w->FTempFolder)) << "the message folder is gone";
  // SetUp cleared gHistoryTips, so the only box allowed is the single tip built from three
  // dictionary texts. None at all is also accepted.
  EXPECT_TRUE(boxes.isEmpty() || boxes == QStringList{gQivLang.Text(338) + gQivLang.Text(339) + "\n\n" +
                                                      gQivLang.Text(340)});
}

TEST_F(MailTest, PictureMailWholeExchange) {
  // In picture mode the subject is the picture's caption with its date, and the message field
  // starts with the picture's comment.
  auto w = window(mmImage);
  EXPECT_EQ(w->edObject->text(), "Sand & sea (14 Jul 2006)");
  EXPECT_EQ(w->meMessage->Text(), "A comment");
  // A newline and angle brackets in the message exercise line-ending conversion and escaping in
  // both parts.
  w->meMessage->SetText("Hello <Bob>\nSee you");
  send(*w, "bob@example.org");
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  // One recipient gives exactly one RCPT. Otherwise the dialogue matches the page mail.
  EXPECT_EQ(commands(), (QStringList{"S: 220 test.local ESMTP ready", "S: 250 test.local",
                                     "C: MAIL FROM:<anne@example.org>", "S: 250 ok", "C: RCPT TO:<bob@example.org>",
                                     "S: 250 ok", "C: DATA", "S: 354 end data with <CR><LF>.<CR><LF>", "D",
                                     "S: 250 2.0.0 queued as 42", "C: QUIT", "S: 221 bye"}));
  const QByteArray& d = server.Data;
  EXPECT_TRUE(d.contains("filename=\"IMAGE1.jpg\""));
  EXPECT_TRUE(d.contains("Content-ID: <IMAGE2>\r\nContent-Disposition: inline; filename=\"IMAGE2.jpg\""));
  EXPECT_TRUE(d.contains("Content-ID: <IMAGE3>\r\nContent-Disposition: inline; filename=\"IMAGE3.gif\""));
  // The plain part carries the message unescaped, with "\n" turned into CRLF.
  EXPECT_EQ(partWith(d, "Content-Type: text/plain"), "Hello <Bob>\r\nSee you");
  // In the HTML part the brackets are escaped and the line break becomes "<BR>".
  EXPECT_TRUE(html(d).contains("Hello &lt;Bob&gt;<BR>See you"));
  EXPECT_TRUE(boxes.isEmpty()) << "a picture mail gives no tip";
}

TEST_F(MailTest, RefusalIsExplainedAndNotFollowedByTheFailureMessage) {
  // Only RCPT is refused, so the client stops after MAIL FROM and never sends DATA.
  server.Answers["RCPT"] = "550 5.1.1 no such user";
  auto w = window(mmImage);
  send(*w, "nobody@example.org");
  // A result of 0 means the dialog was neither accepted nor cancelled, so the user can edit and
  // press Send again.
  EXPECT_EQ(w->result(), 0) << "the window stays open for another try";
  ASSERT_EQ(boxes.size(), 1);
  // The single box starts with the formatted refusal text naming the refused address, and it also
  // quotes the server's own answer.
  EXPECT_TRUE(boxes[0].startsWith(delphi::Format(gQivLang.Text(2905), {"nobody@example.org"})))
      << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("550 5.1.1 no such user"));
  EXPECT_EQ(w->StatusText(), gQivLang.Text(376));
  EXPECT_TRUE(w->btnSend->isEnabled());
  // The test clock records pauses. At least 1000 ms must have passed on it before the window gave
  // up.
  EXPECT_GE(env.clock.sleptMs, 1000);
  EXPECT_TRUE(server.Data.isEmpty());
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 0) << "a refused address is not kept";
}

// Only a mail the server took adds its recipients to the address book.
TEST_F(MailTest, AddressBookKeepsOnlyRecipientsTheMailWentTo) {
  // Each entry refuses at a different step: a recipient, the end of the message data, or the
  // sender with a code the window does not know.
  const struct {
    const char* verb;
    const char* answer;
  } refusals[] = {{"RCPT", "550 5.1.1 no such user"}, {".", "554 5.7.1 message refused"}, {"MAIL", "599 odd"}};
  for (const auto& r : refusals) {
    // Clearing Answers first means each round fails at one step only, and the last send below
    // meets a server that accepts everything.
    server.Answers.clear();
    server.Answers[r.verb] = r.answer;
    auto w = window(mmImage);
    send(*w, "bob@example.org; carl@example.org");
    EXPECT_EQ(w->result(), 0) << r.answer;
    // Whatever step refused, no row is added, because no mail was taken.
    EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 0) << r.answer;
  }
  server.Answers.clear();
  auto w = window(mmImage);
  send(*w, "bob@example.org; carl@example.org");
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  // The same two recipients are added once the server accepts the mail.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 2);
}

// The sender of the settings goes into the envelope and the From header: one
// that is no address alone stops the mail before any connection, named as
// the To field's pieces are.
TEST_F(MailTest, SenderThatIsNoAddressStopsBeforeAnyConnection) {
  // `named` is the text the warning quotes. When it is empty the mail must go, and `from` is the
  // address expected in MAIL FROM and in the From header.
  const struct {
    QString sender;
    QString named;  // empty: the mail goes, from `from`
    QString from;
  } cases[] = {
      {"alice @example.org", "alice @example.org", {}},
      {"alice@exa mple.org", "alice@exa mple.org", {}},
      {"alice@example.org\r\nBcc: evil@x", "alice@example.org  Bcc: evil@x", {}},
      {"alice@example.org\nRCPT TO:<evil@x.org>", "alice@example.org RCPT TO:<evil@x.org>", {}},
      {"Alice <alice@example.org>", "Alice <alice@example.org>", {}},
      {"alice@example.org; bob@example.org", "alice@example.org; bob@example.org", {}},
      {"alice@example.org, b@", "b@", {}},
      {" Alice@Exemple-\u00e9t\u00e9.fr ", {}, "Alice@xn--exemple-t-i4ab.fr"},
  };
  // Every case stores the sender through the data module and commits it, then clears the server's
  // record, so each check sees only this case's exchange.
  for (const auto& c : cases) {
    const std::string name = c.sender.toStdString();
    dm->ibSetting.Edit();
    dm->ibSettingMAIL->SetAsString(c.sender);
    dm->ibSetting.Post();
    dm->Commit();
    boxes.clear();
    server.Transcript.clear();
    server.Data.clear();
    // The connection count is taken before the sends. A refused sender must leave it unchanged,
    // which proves the refusal came before any connection.
    const int connections = server.Connections;
    // Both modes are tried with the same sender, so page and picture mails must check it alike.
    for (const TMailMode mode : {mmPage, mmImage}) {
      auto w = window(mode);
      boxes.clear();
      send(*w, "bob@example.org");
      if (!c.named.isEmpty()) {
        EXPECT_EQ(boxes, QStringList{delphi::Format(gQivLang.Text(3350), {c.named})}) << name;
        EXPECT_EQ(server.Connections, connections) << name;
        EXPECT_TRUE(w->btnSend->isEnabled()) << name;
        EXPECT_EQ(w->result(), 0) << name;
        continue;
      }
      EXPECT_EQ(w->result(), int(mrOk)) << name << boxes.join("\n").toStdString();
      // The one accepted sender has its surrounding spaces trimmed and its domain given in ASCII
      // form, both in the envelope and in the header.
      EXPECT_TRUE(server.Transcript.contains("C: MAIL FROM:<" + c.from + ">")) << name;
      EXPECT_TRUE(server.Data.contains("\r\nFrom: \"Anne\" <" + c.from.toLatin1() + ">\r\n")) << name;
    }
  }
  // Only the last case sent, twice, to bob, and the address book still holds bob once.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 1) << "only the mails that went";
}

// The user's Cancel while the server is still being waited for: the
// transfer stops, nothing is called a failure, the window closes.
TEST_F(MailTest, CancelDuringASendIsNamedAsACancel) {
  // With the greeting cleared, the server accepts the connection and stays silent, so the client
  // is still waiting when Cancel is pressed.
  server.Greeting.clear();
  auto w = window(mmPage);
  w->cboTo->setEditText("bob@example.org");
  w->btnSendClick();
  // The first wait confirms the client has connected. The next two confirm the transfer is running
  // and the busy cursor is up, so Cancel meets a send in progress.
  ASSERT_TRUE(TSmtpListener::WaitFor([&] { return server.Connections > 0; }));
  ASSERT_TRUE(w->HtmlSmtpClient->Running());
  ASSERT_NE(QApplication::overrideCursor(), nullptr) << "the wait shows";
  boxes.clear();
  // Cancel must stop the client, the host timer and the busy cursor and close the dialog with
  // mrCancel, without showing any box.
  w->btnCancelClick();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  EXPECT_EQ(w->result(), int(mrCancel));
  EXPECT_FALSE(w->HtmlSmtpClient->Running());
  EXPECT_FALSE(w->HostTimer->isActive());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait is over";
  EXPECT_FALSE(w->FSendingProcessing);
  const QString log = ReadTextFile(env.path(PV_LOG_FILE));
  // The log records the cancel text and never the general failure text.
  EXPECT_TRUE(log.contains(gQivLang.Text(3351)));
  EXPECT_FALSE(log.contains(gQivLang.Text(378)));
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 0);
  // Nothing of the stopped transfer comes back to the closed window.
  TSmtpListener::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(boxes.isEmpty());
}

// Cancel pressed once the server holds the whole message, while it takes
// its time to answer: only that answer says whether the mail went, so the
// window waits for it and the log and the address book follow it; no answer
// in time says the mail may have gone.
TEST_F(MailTest, CancelAfterTheServerHasTheMessageFollowsItsAnswer) {
  // The cases differ in the server's final answer and in how long the window waits for it. The
  // server's reply to the end of data is held back 2500 ms, so a 300 ms wait runs out first.
  const struct {
    const char* answer;
    int wait;          // ms the window waits for the answer
    int result;        // how the window ends
    bool kept;         // the recipient joins the address book
    int logged;        // what the log ends with
    const char* shown; // part of the message box; empty: none
  } cases[] = {
      {"250 2.0.0 queued as 42", 30000, mrOk, true, 3353, "3353"},
      {"554 5.7.1 message refused", 30000, mrCancel, false, 376, "554 5.7.1 message refused"},
      {"250 2.0.0 queued as 42", 300, mrCancel, false, 3354, "3354"},
  };
  // Set once for all cases. It delays only the reply after the message data, so Cancel can be
  // clicked after "D" and before the answer.
  server.DataAnswerDelay = 2500;
  for (const auto& c : cases) {
    const std::string name = std::string(c.answer) + " / " + std::to_string(c.wait);
    // The table is emptied in SQL, so the dataset is closed and reopened to see the empty table.
    // The log is removed so its last line belongs to this case.
    RunTestSql(db, {"DELETE FROM EMAIL"});
    dm->ibEmail.Close();
    dm->ibEmail.Open();
    QFile::remove(env.path(PV_LOG_FILE));
    server.Answers["."] = c.answer;
    server.Transcript.clear();
    boxes.clear();
    auto w = window(mmImage);
    // Overrides the window's wait for the server's answer after Cancel: 30000 ms outlasts the 2500
    // ms delay, 300 ms does not.
    w->FConfirmWait = c.wait;
    w->show();
    w->cboTo->setEditText("bob@example.org");
    w->btnSendClick();
    // "D" in the transcript means the server holds the whole message, so Cancel can no longer stop
    // the mail, only wait for the verdict.
    ASSERT_TRUE(TSmtpListener::WaitFor([&] { return server.Transcript.contains("D"); })) << name;
    // A real mouse click goes through the button's signal, and the window must stay open with the
    // waiting status and a disabled Cancel.
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    EXPECT_EQ(w->result(), 0) << name << ": the window waits for the server";
    EXPECT_EQ(w->StatusText(), gQivLang.Text(3352)) << name;
    EXPECT_FALSE(w->btnCancel->isEnabled()) << name;
    // The window closes only on the answer or when its wait runs out. Accepted gives mrOk and
    // keeps the recipient. Refused or unanswered gives mrCancel and keeps nothing.
    ASSERT_TRUE(TSmtpListener::WaitFor([&] { return w->result() != 0; }, 15000)) << name;
    EXPECT_EQ(w->result(), c.result) << name;
    EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), c.kept ? 1 : 0) << name;
    const QString log = ReadTextFile(env.path(PV_LOG_FILE));
    EXPECT_FALSE(log.contains(gQivLang.Text(3351))) << name << ": the cancel came too late to stop it";
    const QStringList lines = log.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << name;
    EXPECT_TRUE(lines.last().endsWith(gQivLang.Text(c.logged))) << name << ": " << lines.last().toStdString();
    // Values in `shown` that start with "3" are dictionary ids, and the others are literal server
    // answers. For example, "3353" becomes Text(3353), while "554 5.7.1 message refused" is
    // searched as typed.
    const QString shown = QString(c.shown).startsWith("3") ? gQivLang.Text(QString(c.shown).toInt()) : c.shown;
    ASSERT_EQ(boxes.size(), 1) << name << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(shown)) << name << boxes[0].toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
    // The window is destroyed before the server's late answer can arrive. After the 300 ms case
    // the test waits 2700 ms, past the 2500 ms delay, to show the answer reaches nothing.
    w.reset();
    // The server's late answer, if any, reaches no window.
    TSmtpListener::WaitFor([] { return false; }, c.wait < 1000 ? 2700 : 100);
  }
}

// With no cancel either: a server that keeps the whole message and never
// answers may have delivered it, which is what the user is told.
TEST_F(MailTest, AMessageTheServerNeverConfirmsMayHaveGone) {
  // The server never answers within the test. SMTP_DELAY is lowered to 2 so the window stops
  // waiting on its own well before send's 15000 ms limit.
  server.DataAnswerDelay = 60000;
  dm->ibSetting.Edit();
  dm->ibSettingSMTP_DELAY->SetAsInteger(2);
  dm->ibSetting.Post();
  dm->Commit();
  auto w = window(mmImage);
  send(*w, "bob@example.org");
  EXPECT_EQ(w->result(), 0);
  // Not knowing is reported as "may have gone", both in the box and in the status. The recipient
  // is not added, and Send is enabled again.
  EXPECT_EQ(boxes, QStringList{gQivLang.Text(3354)});
  EXPECT_EQ(w->StatusText(), gQivLang.Text(3354));
  EXPECT_TRUE(w->btnSend->isEnabled());
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 0);
}

TEST_F(MailTest, UnknownAnswerEndsWithTheFailureMessage) {
  // 599 is not an answer the window knows. It ends with the general failure text followed by a
  // second dictionary line, and the log holds the error tag.
  server.Answers["MAIL"] = "599 something odd";
  auto w = window(mmImage);
  send(*w, "bob@example.org");
  EXPECT_EQ(w->result(), 0);
  EXPECT_EQ(boxes, QStringList{gQivLang.Text(378) + "\n\n" + gQivLang.Text(377)});
  EXPECT_TRUE(ReadTextFile(env.path(PV_LOG_FILE)).contains("[ERRO 9000021]"));
}

// A mail that cannot be prepared or handed to the client: one message, shown
// without the busy cursor, and the window is the user's again to mend and
// send once more.
TEST_F(MailTest, AMailThatCannotBePreparedGivesTheWindowBack) {
  // Two ways to fail before any transfer: the HTML templates folder is moved away, or SMTP is
  // emptied in the settings. Each is tried in both modes.
  const struct {
    TMailMode mode;
    bool noTemplates;  // else no mail server
    QString box;
  } cases[] = {
      {mmPage, true, gQivLang.Text(356)},
      {mmImage, true, gQivLang.Text(356)},
      {mmPage, false, gQivLang.Text(341)},
      {mmImage, false, gQivLang.Text(341)},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(int(c.mode)) + (c.noTemplates ? " templates" : " server");
    const QString templates = env.path("HTML");
    if (c.noTemplates) {
      // Renaming the folder away keeps its contents, so it can be put back for the second send
      // below.
      ASSERT_TRUE(QDir().rename(templates, templates + ".away"));
    } else {
      RunTestSql(db, {"UPDATE SETTING SET SMTP = ''"});
      // The settings row is changed in SQL, so the dataset is refreshed to see the empty SMTP.
      dm->ibSetting.Refresh();
    }
    QList<bool> busyAtBox;
    // Replaces the fixture's hook for this round to also record whether the busy cursor was up
    // when each dialog appeared. The expected single false means exactly one dialog, shown with a
    // normal cursor.
    env.ui.answer = [&](QDialog* d) {
      if (auto* box = qobject_cast<TfKnowMsg*>(d)) boxes << box->lblWarning->text();
      busyAtBox << (QApplication::overrideCursor() != nullptr);
      return int(mrOk);
    };
    boxes.clear();
    auto w = window(c.mode);
    send(*w, "bob@example.org");
    ASSERT_EQ(boxes.size(), 1) << name << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(c.box)) << name << boxes[0].toStdString();
    EXPECT_EQ(busyAtBox, QList<bool>{false}) << name;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
    EXPECT_TRUE(w->btnSend->isEnabled()) << name;
    EXPECT_TRUE(w->panBottom->isEnabled()) << name;
    EXPECT_EQ(w->result(), 0) << name;

    // Mended, the same window sends.
    if (c.noTemplates) {
      // After mending, the same window object must send, so the failure left no half-finished
      // state behind.
      ASSERT_TRUE(QDir().rename(templates + ".away", templates));
    } else {
      RunTestSql(db, {QString("UPDATE SETTING SET SMTP = '%1'").arg(server.HostPort())});
      dm->ibSetting.Refresh();
    }
    boxes.clear();
    send(*w, "bob@example.org");
    EXPECT_EQ(w->result(), int(mrOk)) << name << boxes.join("\n").toStdString();
  }
}

TEST_F(MailTest, SilentServerTimesOut) {
  // With no greeting and SMTP_DELAY of 1, the window must give up by itself, which the test waits
  // up to 10000 ms to see.
  server.Greeting.clear();
  RunTestSql(db, {"UPDATE SETTING SET SMTP_DELAY = 1"});
  dm->ibSetting.Refresh();
  auto w = window(mmImage);
  w->cboTo->setEditText("bob@example.org");
  w->btnSendClick();
  ASSERT_TRUE(TSmtpListener::WaitFor([&] { return !boxes.isEmpty(); }, 10000));
  // The timeout box names the server's host:port, no connection counts as made, the client
  // stopped, and Send is enabled again with the failure status.
  EXPECT_EQ(boxes, QStringList{delphi::Format(gQivLang.Text(2909), {server.HostPort()})});
  EXPECT_FALSE(w->FConnSucc) << "no greeting, no connection";
  EXPECT_FALSE(w->HtmlSmtpClient->Running());
  EXPECT_TRUE(w->btnSend->isEnabled());
  EXPECT_EQ(w->StatusText(), gQivLang.Text(376));
}

TEST_F(MailTest, RecipientsSubjectAndWebMailChecks) {
  auto w = window(mmPage);
  boxes.clear();
  // A To field of only spaces is reported with 713 before anything else is checked.
  w->cboTo->setEditText("  ");
  w->btnSendClick();
  EXPECT_EQ(boxes, QStringList{gQivLang.Text(713)});
  boxes.clear();
  // With a valid recipient but an empty subject, the subject check gives 712.
  w->edObject->clear();
  w->cboTo->setEditText("bob@example.org");
  w->btnSendClick();
  EXPECT_EQ(boxes, QStringList{gQivLang.Text(712)});
  // A web-mail recipient of a page mail is asked about; Cancel sends nothing.
  boxes.clear();
  w->edObject->setText("Hi");
  answerYes = false;
  // The second recipient has a quoted name containing a comma, so it must be split as one piece.
  // The question lists its address lowercased and numbered, as "\t1. address\n".
  w->cboTo->setEditText("bob@example.org; \"Doe, Eve\" <Eve@Hotmail.com>");
  w->btnSendClick();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains("\t1. eve@hotmail.com\n")) << asked[0].toStdString();
  // Answering the question with Cancel sends nothing, so no connection was ever made.
  EXPECT_EQ(server.Connections, 0);
}

// What the To field takes: every piece between ";" and "," must be an
// address, alone or with a name, or nothing is sent, the piece is named as
// typed and selected in the focused field.
TEST_F(MailTest, InvalidRecipientStopsBeforeAnyConnection) {
  const struct {
    const char* to;
    const char* named;
  } refused[] = {{"friend@example.com; Ami@Exemple.fr \u00e9t\u00e9 \u00e7", "Ami@Exemple.fr \u00e9t\u00e9 \u00e7"},
                 {"bob@example.org Bcc: x@y.z", "bob@example.org Bcc: x@y.z"},
                 {"bob@example.org,carl", "carl"},
                 {"a@b@c.d", "a@b@c.d"},
                 {"@example.org", "@example.org"},
                 {"bob@", "bob@"},
                 {"bob@exa_mple.org", "bob@exa_mple.org"},
                 {"bob..x@example.org", "bob..x@example.org"},
                 {"\u00e9mile@example.org", "\u00e9mile@example.org"},
                 {"Bob <bob@example.org", "Bob <bob@example.org"},
                 {"Bob <bob@example.org> Smith", "Bob <bob@example.org> Smith"},
                 {"\"Bob\" bob@example.org", "\"Bob\" bob@example.org"},
                 {"\"Bob <bob@example.org>, al@example.org", "\"Bob <bob@example.org>, al@example.org"},
                 {"bob@home <bob@example.org>", "bob@home <bob@example.org>"},
                 {"Zo\u00e9 <zoe@exa mple.org>; bob@example.org", "Zo\u00e9 <zoe@exa mple.org>"},
                 {"Zo\u00e9 M\u00fcller", "Zo\u00e9 M\u00fcller"}};
  // One window serves every refused case, which also shows that a refusal leaves the window ready
  // for the next try.
  auto w = window(mmImage);
  for (const auto& c : refused) {
    boxes.clear();
    w->cboTo->setEditText(QString(c.to));
    w->btnSendClick();
    ASSERT_EQ(boxes.size(), 1) << c.to;
    EXPECT_EQ(boxes[0], delphi::Format(gQivLang.Text(2910), {QString(c.named)})) << c.to;
    EXPECT_EQ(w->focusWidget(), w->cboTo) << c.to;
    EXPECT_EQ(w->cboTo->lineEdit()->selectedText(), QString(c.named)) << c.to;
    EXPECT_TRUE(w->btnSend->isEnabled());
  }
  // None of the refused fields opened a connection or added an address book row.
  EXPECT_EQ(server.Connections, 0);
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 0) << "nothing joins the address book";

  // SplitRecipients fills `recipients` and, on failure, `invalid`. Each entry is shown below as
  // Name|Written|Address.
  QList<TMailRecipient> recipients;
  TMailRecipient invalid;
  auto addresses = [&recipients] {
    QStringList out;
    for (const TMailRecipient& r : recipients) out << r.Name + "|" + r.Written + "|" + r.Address;
    return out;
  };
  EXPECT_TRUE(SplitRecipients(" a@b.cd;e@f.gh , I@J.KL,\tm@n.op\r\n; ;A@B.cd", recipients, invalid));
  EXPECT_EQ(addresses(), (QStringList{"|a@b.cd|a@b.cd", "|e@f.gh|e@f.gh", "|I@J.KL|I@J.KL", "|m@n.op|m@n.op"}));
  // A domain in other letters goes out in its ASCII form; quoted names keep
  // their separators and escaped quotes; a mailbox may come without a name.
  EXPECT_TRUE(SplitRecipients("Ami <ami@exemple-\u00e9t\u00e9.fr>, \"Smith; \\\"Al\\\"\" <al@b.cd>,<c@d.ef>,"
                              "  Jean  P. Dupont\t<jp@d.fr >",
                              recipients, invalid));
  // Runs of spaces and tabs inside a bare name collapse to one space, a space before ">" is
  // dropped, and a quoted name keeps its ";" and loses the backslashes before its quotes. Written
  // keeps the typed domain, and Address holds the ASCII form.
  EXPECT_EQ(addresses(), (QStringList{"Ami|ami@exemple-\u00e9t\u00e9.fr|ami@xn--exemple-t-i4ab.fr",
                                      "Smith; \"Al\"|al@b.cd|al@b.cd", "|c@d.ef|c@d.ef", "Jean P. Dupont|jp@d.fr|jp@d.fr"}));
}

// The To fields people type or paste: what is refused before any
// connection, and what goes into the envelope and into the To header.
TEST_F(MailTest, ToFieldsRefusedOrSentWithTheirNames) {
  // The headers a non-ASCII display name is expected to produce: a UTF-8 base64 encoded-word
  // followed by the address in angle brackets.
  const QByteArray zoe = "=?UTF-8?B?" + QString("Zo\u00e9 M\u00fcller").toUtf8().toBase64() + "?= <zoe@example.org>";
  const QByteArray mueller =
      "=?UTF-8?B?" + QString("M\u00fcller, Zo\u00e9").toUtf8().toBase64() + "?= <zoe@example.org>";
  // `box` is the expected warning, and an empty one means the mail goes. `envelope` lists the
  // expected RCPT lines in order, and `header` the whole To line.
  const struct {
    QString to;
    QString box;  // the warning; empty: the mail goes
    QStringList envelope;
    QByteArray header;
  } cases[] = {
      {";;", gQivLang.Text(713), {}, {}},
      {", ;", gQivLang.Text(713), {}, {}},
      {" ", gQivLang.Text(713), {}, {}},
      {"x@exa mple.org", delphi::Format(gQivLang.Text(2910), {"x@exa mple.org"}), {}, {}},
      {"Zo\u00e9 M\u00fcller <zoe@example.org>", "", {"C: RCPT TO:<zoe@example.org>"}, "To: " + zoe},
      {"\"M\u00fcller, Zo\u00e9\" <zoe@example.org>; bob@example.org",
       "",
       {"C: RCPT TO:<zoe@example.org>", "C: RCPT TO:<bob@example.org>"},
       "To: " + mueller + ", bob@example.org"},
  };
  // The transcript, data and connection count are reset or captured for each case, so a refused
  // field is shown to have opened no connection.
  for (const auto& c : cases) {
    const std::string name = c.to.toStdString();
    boxes.clear();
    server.Transcript.clear();
    server.Data.clear();
    const int connections = server.Connections;
    auto w = window(mmImage);
    boxes.clear();
    send(*w, c.to);
    if (!c.box.isEmpty()) {
      EXPECT_EQ(boxes, QStringList{c.box}) << name;
      EXPECT_EQ(server.Connections, connections) << name;
      EXPECT_TRUE(w->btnSend->isEnabled()) << name;
      continue;
    }
    EXPECT_EQ(w->result(), int(mrOk)) << name << boxes.join("\n").toStdString();
    EXPECT_EQ(server.Transcript.filter("C: RCPT"), c.envelope) << name;
    // On failure, the first 600 bytes of the message are printed to show the headers actually
    // sent.
    EXPECT_TRUE(server.Data.contains("\r\n" + c.header + "\r\n")) << name << server.Data.left(600).constData();
  }
  // The address book took the address alone, once.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 2);
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL WHERE EMA_MAIL = 'zoe@example.org'").toInt(), 1);
}

// A server on an ordinary port offering a login without STARTTLS: the
// password set for the account is not sent in the clear, nor is the mail.
TEST_F(MailTest, PlainServerGetsNeitherThePasswordNorTheMail) {
  // The server offers AUTH and demands it, but without STARTTLS. The test store holds a password
  // for the account key of this sender and host.
  server.AuthMechanisms = "PLAIN LOGIN";
  server.RequireAuth = true;
  TestSecrets().entries[MailAccountKey("anne@example.org", server.HostPort())] = "Zq8-s3cret";
  auto w = window(mmImage);
  send(*w, "bob@example.org");
  EXPECT_EQ(w->result(), 0);
  // The window refuses with the text naming host:port, after connecting at least once but before
  // sending any AUTH, MAIL, RCPT or DATA.
  EXPECT_EQ(boxes, QStringList{delphi::Format(gQivLang.Text(2913), {server.HostPort()})});
  EXPECT_GE(server.Connections, 1);
  EXPECT_TRUE(server.Transcript.filter(QRegularExpression("^C: (AUTH|MAIL|RCPT|DATA)")).isEmpty())
      << server.Transcript.join("\n").toStdString();
  // The server never received a password, and no message data reached it.
  EXPECT_TRUE(server.AuthPassword.isEmpty());
  EXPECT_TRUE(server.Data.isEmpty());
  EXPECT_TRUE(w->btnSend->isEnabled());
  EXPECT_EQ(w->StatusText(), gQivLang.Text(376));
}

TEST_F(MailTest, AddressBookKeepsTheAddressAsWritten) {
  // The recipient has a non-ASCII domain. The envelope must carry its ASCII form, while the
  // address book keeps it as typed.
  auto w = window(mmImage);
  send(*w, "Ami@Exemple-\u00e9t\u00e9.fr");
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  EXPECT_TRUE(server.Transcript.contains("C: RCPT TO:<Ami@xn--exemple-t-i4ab.fr>"));
  EXPECT_EQ(QueryTestScalar(db, "SELECT EMA_MAIL FROM EMAIL").toString(), "Ami@Exemple-\u00e9t\u00e9.fr");
}

TEST_F(MailTest, LoginOverStartTlsAndThePasswordStaysSecret) {
  // The client is told to trust the test CA so STARTTLS can succeed. This global setting is
  // cleared right after the send so later tests start without it.
  const TTestCertificates& certs = TTestCertificates::Get();
  ASSERT_FALSE(certs.CaFile.isEmpty());
  THtmlSmtpCli::SetTrustedCaFile(certs.CaFile);
  server.Tls = TSmtpListener::tlsStartTls;
  server.AuthMechanisms = "PLAIN LOGIN";
  server.RequireAuth = true;
  // A password with non-ASCII letters checks that it travels as UTF-8 through both the store and
  // AUTH.
  const QString secret = "Zq8-s3cret-\u00e9t\u00e9";
  TestSecrets().entries[MailAccountKey("anne@example.org", server.HostPort())] = secret;
  // A non-ASCII user name makes the From header need encoding.
  RunTestSql(db, {"UPDATE SETTING SET SOFT_USER = 'Zo\u00eb'"});
  dm->ibSetting.Refresh();
  auto w = window(mmImage);
  send(*w, "bob@example.org");
  THtmlSmtpCli::SetTrustedCaFile(QString());
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  EXPECT_TRUE(server.Transcript.contains("C: STARTTLS"));
  // EncryptedAtMail confirms that the MAIL command came over the encrypted channel, after
  // STARTTLS.
  EXPECT_TRUE(server.EncryptedAtMail);
  EXPECT_EQ(server.AuthUser, "anne@example.org");
  EXPECT_EQ(server.AuthPassword, secret);
  // The 8-bit name and subject go out encoded, with a Message-ID.
  const QByteArray head = server.Data.left(server.Data.indexOf("\r\n\r\n"));
  for (char c : head) ASSERT_LT(static_cast<unsigned char>(c), 128) << head.constData();
  EXPECT_TRUE(head.contains("\r\nFrom: =?UTF-8?B?" + QString("Zo\u00eb").toUtf8().toBase64() + "?= <anne@example.org>"));
  EXPECT_TRUE(head.contains("\r\nMessage-ID: <"));
  // Neither the catalogue, nor a settings file, nor the log holds it.
  dm.reset();
  const QByteArray plain = secret.toUtf8();
  // The SASL PLAIN response form: a NUL, the 16-character login, a NUL, then the password. The
  // length 18 covers the two NULs and the login.
  const QByteArray plainLogin = QByteArray("\0anne@example.org\0", 18) + plain;
  ASSERT_TRUE(QFileInfo::exists(db));
  ASSERT_TRUE(QFileInfo::exists(env.path(PV_LOG_FILE))) << "the exchange was logged";
  QStringList files{db, env.path(PV_LOG_FILE)};
  // The settings file, once written, and every file of the program folder
  // and, beside it, the registry files.
  if (QFileInfo::exists(GetSettingsFile())) files << GetSettingsFile();
  // Searches everything under the folder above the test home, hidden files included, which takes
  // in the program folder and the registry files beside it.
  QDirIterator it(QFileInfo(env.home() + "..").canonicalFilePath(), QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  for (const QString& name : files) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray content = f.readAll();
    // Four forms of the secret are looked for in every file: UTF-8, Latin-1, base64 of UTF-8, and
    // base64 of the PLAIN response.
    for (const QByteArray& form : {plain, secret.toLatin1(), plain.toBase64(), plainLogin.toBase64()})
      EXPECT_FALSE(content.contains(form)) << name.toStdString();
  }
}

TEST_F(MailTest, ServerRefusalsAndTlsFailuresAreNamed) {
  const TTestCertificates& certs = TTestCertificates::Get();
  ASSERT_FALSE(certs.CaFile.isEmpty());
  THtmlSmtpCli::SetTrustedCaFile(certs.CaFile);
  server.Tls = TSmtpListener::tlsStartTls;
  server.AuthMechanisms = "PLAIN";
  server.RequireAuth = true;
  const QString key = MailAccountKey("anne@example.org", server.HostPort());
  const QString host = server.HostPort();
  // Three ways the login fails over STARTTLS: the server refuses the password, no password is
  // stored, or the server presents a certificate that does not chain to the trusted CA.
  const struct {
    const char* name;
    const char* password;
    bool rogue;
    QString expected;
  } cases[] = {
      {"wrong password", "wrong", false, delphi::Format(gQivLang.Text(2903), {"anne@example.org"})},
      {"no password set", "", false, delphi::Format(gQivLang.Text(2904), {"anne@example.org"})},
      {"certificate not trusted", "right", true, delphi::Format(gQivLang.Text(2906), {host})},
  };
  for (const auto& c : cases) {
    boxes.clear();
    server.Answers.clear();
    // Only the wrong-password case makes the server refuse AUTH. The empty password case relies on
    // nothing being stored.
    if (QString(c.password) == "wrong") server.Answers["AUTH"] = "535 5.7.8 Authentication credentials invalid";
    server.Rogue = c.rogue;
    TestSecrets().entries[key] = c.password;
    auto w = window(mmImage);
    send(*w, "bob@example.org");
    EXPECT_EQ(w->result(), 0) << c.name;
    ASSERT_EQ(boxes.size(), 1) << c.name << ": " << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(c.expected)) << c.name << ": " << boxes[0].toStdString();
    EXPECT_TRUE(w->btnSend->isEnabled()) << c.name;
    // In every case the message data never reached the server.
    EXPECT_TRUE(server.Data.isEmpty()) << c.name;
  }
  THtmlSmtpCli::SetTrustedCaFile(QString());
  // Nothing listens on the port: the connection is refused.
  QString closedPort;
  {
    // Listening on port 0 gets a free local port from the system. The server is closed when the
    // block ends, so nothing listens on that port when the window connects.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closedPort = QString("127.0.0.1:%1").arg(probe.serverPort());
  }
  RunTestSql(db, {QString("UPDATE SETTING SET SMTP = '%1'").arg(closedPort)});
  dm->ibSetting.Refresh();
  boxes.clear();
  auto w = window(mmImage);
  send(*w, "bob@example.org");
  // A refused connection is reported with its own text naming host:port.
  EXPECT_EQ(boxes, QStringList{delphi::Format(gQivLang.Text(2908), {closedPort})});
}

// The desktop's password prompt, recording what it says.
class TPromptUi : public TRecordingUi {
 public:
  QStringList prompts;
  // Records each prompt text, then lets TRecordingUi give the answer.
  QString PromptPassCode(QWidget* parent, const QString& caption, const QString& prompt, bool* ok) override {
    prompts << prompt;
    return TRecordingUi::PromptPassCode(parent, caption, prompt, ok);
  }
};

// A desktop store that answers but takes nothing, as a locked keyring does:
// it holds no password, whatever was given to it.
class TLockedSecrets : public TSecretSeam {
 public:
  // Read finds nothing and Write reports failure whatever it is given, while Remove reports
  // success.
  TSecretResult Read(const QString&, QString&) override { return srNotFound; }
  bool Write(const QString&, const QString&) override { return false; }
  bool Remove(const QString&) override { return true; }
};

// The login's password over two runs of the program. A store that holds it
// gives it each time; where no store keeps it (none answers, or one answers
// without taking it) the password set in the settings serves until the
// program closes, and the next run asks for it at its first mail, page or
// picture, once, and logs in with it. Cancelling the question sends nothing.
TEST_F(MailTest, ThePasswordComesFromTheStoreElseIsAskedOnceEachRun) {
  // The login needs STARTTLS and PLAIN, so every send in this test asks for a password.
  const TTestCertificates& certs = TTestCertificates::Get();
  ASSERT_FALSE(certs.CaFile.isEmpty());
  THtmlSmtpCli::SetTrustedCaFile(certs.CaFile);
  server.Tls = TSmtpListener::tlsStartTls;
  server.AuthMechanisms = "PLAIN";
  server.RequireAuth = true;
  // The settings dialog takes no shorter wait than this.
  RunTestSql(db, {"UPDATE SETTING SET SMTP_DELAY = 30"});
  dm->ibSetting.Refresh();
  const QString key = MailAccountKey("anne@example.org", server.HostPort());
  // The exact question expected whenever the password has to be asked for, naming the sender and
  // the host:port.
  const QString question = delphi::Format(gQivLang.Text(2902), {"anne@example.org", server.HostPort()});
  TLockedSecrets locked;
  TPromptUi ui;
  // This UI replaces the fixture's for the whole test. It records information boxes and accepts
  // everything. Password prompts go through TPromptUi.
  ui.answer = [this](QDialog* d) {
    if (auto* box = qobject_cast<TfKnowMsg*>(d)) boxes << box->lblWarning->text();
    return int(mrOk);
  };
  seams::SetUi(&ui);
  const struct {
    const char* name;
    TSecretSeam* store;
    bool available;  // for the tests' own store
    bool asked;      // at the first mail of each run
  } cases[] = {
      {"a store that keeps it", &TestSecrets(), true, false},
      {"no store", &TestSecrets(), false, true},
      {"a locked store", &locked, false, true},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    // Each case starts clean: the test store emptied and marked available or not, the case's store
    // installed, session passwords forgotten, and the registry file removed.
    TestSecrets().entries.clear();
    TestSecrets().available = c.available;
    seams::SetSecrets(c.store);
    ForgetSessionMailPasswords();
    QFile::remove(TRegistry::RootFile(TRegRoot::CurrentUser));
    ui.prompts.clear();
    ui.passCodes.clear();
    boxes.clear();
    {
      // The password is entered and saved in the settings dialog. When no store keeps it, saving
      // shows the box with Text(2900).
      TfSettings settings;
      settings.edMailPass->setText("Set-In-Settings-1");
      settings.btnSaveClick();
    }
    EXPECT_EQ(boxes, (c.asked ? QStringList{gQivLang.Text(2900)} : QStringList{})) << name;
    auto sendOne = [&](TMailMode mode) {
      server.AuthPassword.clear();
      auto w = window(mode);
      send(*w, "bob@example.org");
      EXPECT_EQ(w->result(), int(mrOk)) << name << boxes.join("\n").toStdString();
      return server.AuthPassword;
    };
    // The first mail of the run logs in with the password from the settings, without asking,
    // whatever the store.
    EXPECT_EQ(sendOne(mmImage), "Set-In-Settings-1") << name;
    EXPECT_TRUE(ui.prompts.isEmpty()) << name;

    // The program closes and starts again; the settings dialog, opened and
    // saved as it comes, forgets nothing.
    ForgetSessionMailPasswords();
    {
      TfSettings settings;
      EXPECT_EQ(settings.edMailPass->text(), c.asked ? "" : "Set-In-Settings-1") << name;
      settings.btnSaveClick();
    }
    if (c.asked) {
      // Cancelled: no connection, the window waits for another try.
      const int connections = server.Connections;
      auto w = window(mmPage);
      w->cboTo->setEditText("bob@example.org");
      w->btnSendClick();
      EXPECT_EQ(server.Connections, connections) << name;
      EXPECT_TRUE(w->btnSend->isEnabled()) << name;
      EXPECT_EQ(ui.prompts, QStringList{question}) << name;
      // The next prompt is answered with this password.
      ui.passCodes = QStringList{"Typed-After-Restart-2"};
    }
    const QString expected = c.asked ? "Typed-After-Restart-2" : "Set-In-Settings-1";
    // The page mail asks once more and logs in with the typed password. The picture mail after it
    // must not ask again, which gives the two prompts expected below.
    EXPECT_EQ(sendOne(mmPage), expected) << name;
    EXPECT_EQ(sendOne(mmImage), expected) << name;
    EXPECT_EQ(ui.prompts, (c.asked ? QStringList{question, question} : QStringList{})) << name;
    EXPECT_TRUE(ui.passCodes.isEmpty()) << name;
    QString kept;
    // ReadMailPassword tells where the password now lives: the session when it was asked for,
    // otherwise the store. Either way it returns the password last used.
    EXPECT_EQ(ReadMailPassword(key, kept), c.asked ? mpSession : mpStore) << name;
    EXPECT_EQ(kept, expected) << name;
    // Nor is it written anywhere else: the registry notes only that one is asked for.
    if (c.asked) EXPECT_TRUE(TestSecrets().entries.isEmpty()) << name;
    // The registry file must not hold either password in readable form.
    const QString registry = ReadTextFile(TRegistry::RootFile(TRegRoot::CurrentUser));
    EXPECT_FALSE(registry.contains("Typed-After-Restart-2")) << name;
    EXPECT_FALSE(registry.contains("Set-In-Settings-1")) << name;
  }
  // The tests' own store is put back so later tests find it. The UI set with SetUi stays as it is.
  seams::SetSecrets(&TestSecrets());
  THtmlSmtpCli::SetTrustedCaFile(QString());
}

TEST_F(MailTest, InlinePartsNumberedAsTheHtmlCallsThem) {
  // Twelve pictures, the logo, the background: IMAGE10 is the tenth part.
  const QString folder = env.path("msg");
  // A folder laid out as a composed message would be: twelve pictures, the logo as a GIF, the
  // background, and the HTML.
  QDir().mkpath(folder);
  QStringList expected;
  for (int n = 1; n <= 12; ++n) expected << QString("IMAGE%1.jpg").arg(n);
  expected << "IMAGE13.gif" << "xback7.jpg";
  // The files are written in reverse order, so the result cannot come from the order of creation.
  QStringList shuffled = expected;
  std::reverse(shuffled.begin(), shuffled.end());
  for (const QString& f : shuffled + QStringList{"mail.html"}) WriteTextFile(folder + "/" + f, "x");
  QStringList got;
  for (const QString& f : TfSendMail::InlineFiles(folder, "mail.html")) got << QFileInfo(f).fileName();
  // Parts come out by their number. IMAGE10 follows IMAGE9, not IMAGE1 as a text sort would put
  // it, then the logo, then the background, and the HTML file is not among them.
  EXPECT_EQ(got, expected);
}

TEST_F(MailTest, PageWithBackgroundAndPictureSubjects) {
  // A small background image is added to the page with stretching on, together with a third
  // picture at top 300, height 40, the lowest on the page.
  QImage bg(32, 32, QImage::Format_RGB32);
  bg.fill(Qt::yellow);
  jpegcodec::EncodeFile(bg, GetImageFilePath("bg.jpg"), 90);
  addPicture("three.jpg", 5, 300, 50, 40, "", "T", QDate(), "");
  dm->ibPage.Edit();
  dm->ibPageBGPICTPATH->SetAsString("bg.jpg");
  dm->ibPageBGPICTSTRECH->SetAsString("T");
  dm->ibPage.Post();
  dm->Commit();
  TMailComposer c;
  int error = 0;
  const QString folder = env.path("page");
  // Composing with the background option writes mail.html and its parts into `folder`. On failure,
  // the error code is printed.
  ASSERT_TRUE(c.ComposePage(pageKey, true, folder, error)) << error;
  // Five images: three pictures, then the logo as IMAGE4, then the background as IMAGE5.
  EXPECT_EQ(c.ImageCount(), 5);
  const QString html = ReadTextFile(folder + "/mail.html");
  EXPECT_TRUE(html.contains("<img src=\"cid:IMAGE4\"")) << "the logo follows the three pictures";
  EXPECT_TRUE(html.contains("background=\"cid:IMAGE5\""));
  EXPECT_TRUE(html.contains("background-size: 100% 100%; background-repeat: no-repeat")) << "stretched, not tiled";
  // The page height is the lowest picture's bottom: 300 + 40 = 340.
  EXPECT_TRUE(html.contains("height: 340px")) << "the lowest picture's bottom";
  QStringList got;
  for (const QString& f : TfSendMail::InlineFiles(folder, "mail.html")) got << QFileInfo(f).fileName();
  // The background file is named from the page key, after the numbered parts.
  EXPECT_EQ(got, (QStringList{"IMAGE1.jpg", "IMAGE2.jpg", "IMAGE3.jpg", "IMAGE4.gif",
                              QString("xback%1.jpg").arg(pageKey)}));
  // Without the option the background stays home.
  ASSERT_TRUE(c.ComposePage(pageKey, false, env.path("plain"), error));
  EXPECT_EQ(c.ImageCount(), 4);
  EXPECT_FALSE(ReadTextFile(env.path("plain/mail.html")).contains("background="));

  // The picture subject is built from its description, its date only when showDate is set and a
  // date exists, and a bare date in parentheses when there is no description.
  struct TCase {
    QString desc;
    bool showDate;
    QDate date;
    QString subject;
  } cases[] = {{"Sea", true, QDate(2006, 7, 14), "Sea (14 Jul 2006)"},
               {"Sea", true, QDate(), "Sea"},
               {"Sea", false, QDate(2006, 7, 14), "Sea"},
               {"", true, QDate(2006, 7, 14), "(14 Jul 2006)"}};
  for (const TCase& t : cases) {
    TMailPicture p;
    p.Description = t.desc;
    p.ShowDate = t.showDate;
    p.Date = t.date;
    EXPECT_EQ(TMailComposer::PictureSubject(p), t.subject);
  }
}

TEST_F(MailTest, SubjectWithoutUserNameIsSentAsTyped) {
  // With a user name of only spaces, the subject is the typed text alone, without the name prefix.
  RunTestSql(db, {"UPDATE SETTING SET SOFT_USER = '  '"});
  dm->ibSetting.Refresh();
  auto w = window(mmImage);
  // A non-ASCII subject with a CRLF and a Bcc line. The mail must go with the subject encoded and
  // no separate Bcc header.
  w->edObject->setText("Été\r\nBcc: eve@example.org");
  send(*w, "bob@example.org");
  EXPECT_EQ(w->result(), int(mrOk));
  EXPECT_TRUE(server.Data.contains("\r\nSubject: =?UTF-8?B?"));
  EXPECT_FALSE(server.Data.contains("\r\nBcc:"));
}

TEST_F(MailTest, MainWindowCommandsOpenTheMailWindow) {
  // Every dialog the main window opens is captured and cancelled. A mail window is recorded by
  // title and record key, anything else by class name with -1.
  TfMain main;
  QList<QPair<QString, int>> opened;
  env.ui.answer = [&](QDialog* d) {
    if (auto* m = qobject_cast<TfSendMail*>(d)) {
      opened << qMakePair(m->windowTitle(), m->RecordKey());
      EXPECT_EQ(m->MailMode(), opened.size() == 1 ? mmPage : mmImage);
    } else {
      opened << qMakePair(QString(d->metaObject()->className()), -1);
    }
    return int(mrCancel);
  };
  // The page command must open the mail window in page mode for the current page.
  main.actPage_MailPageExecute();
  // The picture mailed is the one selected on the page, wherever the
  // picture table stands.
  main.LoadCanvas();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.PicturesArriving(); }, 30000));
  TMovingImage* first = nullptr;
  for (TMovingImage* c : main.ImgList)
    if (c->PictureID() == pict1) first = c;
  ASSERT_NE(first, nullptr);
  main.Image_GetControl(first);
  // The picture table is moved to another row after selecting pict1, so the command must take the
  // picture from the selection, not from the table's current row.
  dm->ibPicture.Last();
  ASSERT_NE(dm->ibPicturePICT_KEY->AsInteger(), pict1);
  main.actImage_MailImageExecute();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0], qMakePair(gQivLang.Text(370), pageKey));
  EXPECT_EQ(opened[1], qMakePair(gQivLang.Text(371), pict1));

  // Without a mail server the settings come first, and no mail window.
  RunTestSql(db, {"UPDATE SETTING SET SMTP = NULL"});
  dm->ibSetting.Refresh();
  opened.clear();
  main.actPage_MailPageExecute();
  EXPECT_EQ(opened, (QList<QPair<QString, int>>{qMakePair(QString("TfKnowMsg"), -1),
                                               qMakePair(QString("TfSettings"), -1)}));
}

TEST_F(MailTest, MailWindowReadsWholeInBothLanguages) {
  // Each language and each mode: the To label must read the dictionary text, and the bottom
  // panel's texts must fit without overlapping.
  for (const TLangCode lang : {lcEnglish, lcFrench}) {
    gQivLang.SetLangCode(lang);
    for (const TMailMode mode : {mmPage, mmImage}) {
      auto w = window(mode);
      w->show();
      QApplication::processEvents();
      const QString where = QString(lang == lcFrench ? "French" : "English") + (mode == mmPage ? " page" : " picture");
      ASSERT_EQ(w->lblTo->text(), gQivLang.Text(603)) << where.toStdString();
      ExpectTextsFitAndNothingOverlaps(w->panBottom, where);
    }
  }
  // English is restored for the tests that follow.
  gQivLang.SetLangCode(lcEnglish);
}

// ---------------------------------------------------------------- address book

struct AddressBookTest : MailTest {
  // Adds one address book row and commits it at once, so SQL queries and newly built lists see it.
  void addEntry(const QString& mail, const QString& first, const QString& second) {
    dm->ibEmail.Append();
    dm->ibEmailEMA_MAIL->SetAsString(mail);
    dm->ibEmailEMA_FIRSTNAME->SetAsString(first);
    dm->ibEmailEMA_SECONDNAME->SetAsString(second);
    dm->ibEmail.Post();
    dm->Commit();
  }
  // Returns the list's visible lines in the order shown.
  QStringList items(TfMailList& l) {
    QStringList out;
    for (int i = 0; i < l.lstEmail->count(); ++i) out << l.lstEmail->item(i)->text();
    return out;
  }
};

TEST_F(AddressBookTest, PickerListsAndHandsBackTheCheckedAddresses) {
  // Entries with a name are shown as "name, address", and an entry without one as the address
  // alone.
  addEntry("zoe@example.org", "", "");
  addEntry("bob@example.org", "Bob", "");
  addEntry("al@example.org", "Al", "Smith");
  TfMailList l;
  EXPECT_EQ(items(l), (QStringList{"Al Smith, al@example.org", "Bob, bob@example.org", "zoe@example.org"}));
  EXPECT_EQ(l.SelectedEmails(), "");
  // Selection matches addresses without regard to case, ignores addresses not in the book, and
  // accepts a name written with the address.
  l.SetSelectedEmails("ZOE@example.org; unknown@example.org,\"Smith, Al\" <AL@EXAMPLE.ORG>");
  // SelectedEmails returns the book's own addresses, in list order, joined by ";" without spaces.
  EXPECT_EQ(l.SelectedEmails(), "al@example.org;zoe@example.org");
  EXPECT_FALSE(l.btnEdit->isEnabled()) << "nothing chosen: nothing to edit";
  EXPECT_FALSE(l.edDelete->isEnabled());
}

TEST_F(AddressBookTest, EditAndDeleteActOnTheChosenEntryOnly) {
  addEntry("bob@example.org", "Bob", "");
  addEntry("al@example.org", "Al", "");
  TfMailList l;
  // The table stands on some row; with no entry chosen nothing happens.
  l.edDeleteClick();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 2);

  // The list is shown as Al then Bob, so row 1 is Bob.
  l.lstEmail->setCurrentRow(1);  // Bob
  answerYes = false;
  l.edDeleteClick();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains("bob@example.org"));
  // The question names the entry's address. Answering No leaves both rows in place.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 2) << "No keeps the entry";
  answerYes = true;
  l.edDeleteClick();
  // Answering Yes removes only Bob, and the list shows only Al.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL WHERE EMA_MAIL = 'bob@example.org'").toInt(), 0);
  EXPECT_EQ(items(l), QStringList{"Al, al@example.org"});

  // Edit goes to the chosen entry's row.
  l.lstEmail->setCurrentRow(0);
  // The editor must open on the chosen entry. It replaces the second name with "Jones" and saves,
  // and the dialog's own result is returned.
  env.ui.answer = [](QDialog* d) {
    auto* e = qobject_cast<TfEditEmail*>(d);
    if (!e) return int(mrCancel);
    EXPECT_EQ(e->edMail->text(), "al@example.org");
    e->edSecondName->selectAll();
    QTest::keyClicks(e->edSecondName, "Jones");
    e->btnSaveClick();
    return e->result();
  };
  l.EditEmail();
  EXPECT_EQ(QueryTestScalar(db, "SELECT EMA_SECONDNAME FROM EMAIL WHERE EMA_MAIL = 'al@example.org'").toString(),
            "Jones");
  EXPECT_EQ(items(l), QStringList{"Al Jones, al@example.org"});
}

TEST_F(AddressBookTest, EditorAddsRefusesDuplicatesAndCancelLeavesNothing) {
  addEntry("bob@example.org", "Bob", "");
  TfMailList l;
  // The editor gets an address typed and is then cancelled. No row reaches the table or stays
  // pending in the dataset.
  env.ui.answer = [](QDialog* d) {
    auto* e = qobject_cast<TfEditEmail*>(d);
    QTest::keyClicks(e->edMail, "new@example.org");
    e->btnCancelClick();
    return e->result();
  };
  l.AddEmail();
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 1);
  EXPECT_EQ(dm->ibEmail.RecordCount(), 1);

  int tries = 0;
  // Saving an address already in the book is refused with one message and keeps the editor open.
  // The address is then replaced by a new one, and the save succeeds.
  env.ui.answer = [&](QDialog* d) {
    auto* e = qobject_cast<TfEditEmail*>(d);
    QTest::keyClicks(e->edMail, "bob@example.org");
    e->btnSaveClick();
    ++tries;
    EXPECT_EQ(e->result(), 0) << "a refused row keeps the editor open";
    e->edMail->selectAll();
    QTest::keyClicks(e->edMail, "carl@example.org");
    e->btnSaveClick();
    return e->result();
  };
  l.AddEmail();
  // The hook runs once, since the refusal happened inside the same editor session.
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(env.ui.messages.size(), 1);
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 2);
  EXPECT_EQ(items(l), (QStringList{"Bob, bob@example.org", "carl@example.org"}));
}

// An address typed alone goes out with the name the address book gives it;
// a name typed with it wins.
TEST_F(AddressBookTest, BookNamesGoIntoTheToHeader) {
  // Four book entries: a full name, a non-ASCII name, no name, and a first name that a typed name
  // will override.
  addEntry("al@example.org", "Al", "Smith");
  addEntry("zoe@example.org", "Zo\u00e9", "M\u00fcller");
  addEntry("carl@example.org", "", "");
  addEntry("dan@example.org", "Dan", "");
  auto w = window(mmImage);
  send(*w, "AL@example.org; zoe@example.org; carl@example.org; Daniel <dan@example.org>");
  EXPECT_EQ(w->result(), int(mrOk)) << boxes.join("\n").toStdString();
  // The header unfolded: long lists fold between recipients.
  const QByteArray head = server.Data.left(server.Data.indexOf("\r\n\r\n")).replace("\r\n ", " ");
  // The To line gives the book's ASCII name in quotes, the non-ASCII name as an encoded-word, the
  // nameless address bare, and the typed "Daniel" in place of the book's "Dan".
  EXPECT_TRUE(head.contains("\r\nTo: \"Al Smith\" <AL@example.org>, =?UTF-8?B?" +
                            QString("Zo\u00e9 M\u00fcller").toUtf8().toBase64() +
                            "?= <zoe@example.org>, carl@example.org, \"Daniel\" <dan@example.org>\r\n"))
      << head.constData();
  // Every address was already in the book, so sending added no row.
  EXPECT_EQ(QueryTestScalar(db, "SELECT COUNT(*) FROM EMAIL").toInt(), 4) << "no entry added";
}

TEST_F(AddressBookTest, MailWindowPickerRoundTrip) {
  addEntry("bob@example.org", "Bob", "");
  addEntry("al@example.org", "Al", "");
  auto w = window(mmImage);
  // The typed address differs in case from the book. The picker must still open with bob checked.
  w->cboTo->setEditText("BOB@example.org");
  env.ui.answer = [](QDialog* d) {
    auto* l = qobject_cast<TfMailList*>(d);
    EXPECT_EQ(l->SelectedEmails(), "bob@example.org");
    // Checking row 0 (Al) as well, then accepting, writes both addresses back in list order,
    // joined by ";".
    l->lstEmail->SetChecked(0, true);
    return int(mrOk);
  };
  w->btnMailListClick();
  EXPECT_EQ(w->cboTo->currentText(), "al@example.org;bob@example.org");
  // The list offers the address book's entries when it drops down.
  addEntry("carl@example.org", "", "");
  w->cboTo->showPopup();
  EXPECT_EQ(w->cboTo->count(), 3);
  EXPECT_EQ(w->cboTo->currentText(), "al@example.org;bob@example.org");
  w->cboTo->hidePopup();
}

}  // namespace
