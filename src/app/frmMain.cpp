#include "frmMain.h"

#include "app/baraccessible.h"
#include "app/cTray.h"
#include "app/statuspanel.h"
#include "app/textroom.h"
#include "app/windowupdatesource.h"
#include "stick/cDrive.h"
#include "stick/devicewatcher.h"
#include "stick/drivelook.h"
#include "stick/frmAuswahl.h"
#include "support/msgbox.h"
#include "support/ospath.h"
#include "support/programpicture.h"
#include "support/volumerelabel.h"
#include "support/volumes.h"
#include "ui_frmMain.h"
#include "update/windowupdates.h"

#include <QButtonGroup>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QSystemTrayIcon>

namespace {

// The form asks for Tahoma and Courier New, which Linux desktops rarely have.
void substituteMissingFonts() {
    static const bool done = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"),
                                                              QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(
            QStringLiteral("Courier New"),
            {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap resourcePicture(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pictureFromData(file.readAll()) : QPixmap();
}

} // namespace

frmMain::frmMain(AppConfig config, std::unique_ptr<volumes::VolumeService> volumes, QWidget* parent)
    : QMainWindow(parent), m_config(std::move(config)), m_volumes(std::move(volumes)),
      m_ui(std::make_unique<Ui::frmMain>()) {
    // The pictures live in this static library; the linker keeps them only
    // when they are asked for.
    Q_INIT_RESOURCE(resources);
    substituteMissingFonts();
    if (!m_volumes) {
        m_volumes = volumes::makePlatformVolumes(ospath::toNative(m_config.sysroot));
    }
    // 9, then the look of 6 (the unit chosen in Form_Load finds it running):
    // the stick is looked for while the form is built, and the window hardly
    // waits for it.
    HookMainWindow();
    m_searchLook = std::make_unique<DriveLook>(m_volumes);
    connect(m_searchLook.get(), &DriveLook::looked, this, &frmMain::searchLooked);
    startUpSearch();
    m_ui->setupUi(this);
    // The pictures give their labels their sizes.
    showSharpPictures();
    scrollWhereTooSmall();
    m_firmOption = {m_ui->Firm_Option_0, m_ui->Firm_Option_1, m_ui->Firm_Option_2,
                    m_ui->Firm_Option_3, m_ui->Firm_Option_4, m_ui->Firm_Option_5,
                    m_ui->Firm_Option_6, m_ui->Firm_Option_7, m_ui->Firm_Option_8};
    m_settOption = {m_ui->Sett_Option_0, m_ui->Sett_Option_1, m_ui->Sett_Option_2,
                    m_ui->Sett_Option_3, m_ui->Sett_Option_4};
    m_news = {m_ui->lbl_news_0, m_ui->lbl_news_1, m_ui->lbl_news_2, m_ui->lbl_news_3};
    limitServerTexts();
    nameControlsForScreenReaders();

    m_panel1 = new StatusPanel(QStringLiteral("USB-Stick"), this);
    m_panel2 = new StatusPanel(QStringLiteral("Status"), this);
    m_ui->StatusBar1->addWidget(m_panel1, 1);
    m_ui->StatusBar1->addWidget(m_panel2, 2);

    auto* firmGroup = new QButtonGroup(this);
    m_settGroup = new QButtonGroup(this);
    for (int i = 0; i < kModelCount; ++i) {
        firmGroup->addButton(m_firmOption[std::size_t(i)], i);
    }
    for (int k = 0; k < kVariantCount; ++k) {
        m_settGroup->addButton(m_settOption[std::size_t(k)], k);
    }
    connect(firmGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            Firm_Option_Click(id);
        }
    });
    connect(m_settGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            Sett_Option_Click(id);
        }
    });

    m_timer1.setSingleShot(true);
    m_timer1.setInterval(m_config.startupDelayMs);
    connect(&m_timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(m_ui->cmbSize, &QComboBox::currentIndexChanged, this, [this] { cmbSize_Click(); });
    connect(m_ui->chkAuto, &QCheckBox::stateChanged, this, [this] { chkAuto_Click(); });
    connect(m_ui->cmdSearch, &QPushButton::clicked, this, &frmMain::cmdSearch_Click);
    m_stickLook = std::make_unique<DriveLook>(m_volumes);
    connect(m_stickLook.get(), &DriveLook::looked, this, &frmMain::lookedAgain);
    connect(m_ui->cmdOpen, &QPushButton::clicked, this, &frmMain::cmdOpen_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(m_ui->cmdSaveOnStick, &QPushButton::clicked, this, &frmMain::cmdSaveOnStick_Click);
    connect(m_ui->cmdChoose, &QPushButton::clicked, this, &frmMain::cmdChoose_Click);
    connect(m_ui->cmdtest, &QPushButton::clicked, this, &frmMain::cmdtest_Click);
    connect(m_ui->mnuPopup_0, &QAction::triggered, this, [this] { mnuPopup_Click(0); });
    connect(m_ui->mnuPopup_1, &QAction::triggered, this, [this] { mnuPopup_Click(1); });
    connect(m_ui->mnuPopup_3, &QAction::triggered, this, [this] { mnuPopup_Click(3); });
    m_ui->txtDT_Cap->installEventFilter(this);
    m_ui->txtOpenPath->installEventFilter(this);

    Form_Load();
    fitToScreen();
    followTheSteps();
    // A click on the notification-area icon brings the window back.
    connect(m_tray->trayIcon(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    mnuPopup_Click(0);
                }
            });
}

frmMain::~frmMain() = default;

void frmMain::scrollWhereTooSmall() {
    // On a small screen (or a large scale factor) the window shrinks below
    // what its content needs; the content then scrolls instead of leaving
    // the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("contentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(takeCentralWidget());
    setCentralWidget(scroll);
    // Frames around wrapping texts grow with the lines their texts need.
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        QSizePolicy policy = frame->sizePolicy();
        policy.setHeightForWidth(true);
        frame->setSizePolicy(policy);
    }
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->inherits("WrappingLabel") && !label->inherits("ElidedLabel") &&
            label->pixmap().isNull() && label->maximumHeight() == QWIDGETSIZE_MAX) {
            makeRoomForAccents(*label);
        }
    }
}

void frmMain::showSharpPictures() {
    // QIcon picks the "@2x" files on screens at a scale factor of 2.
    const std::pair<QLabel*, QString> pictures[] = {
        {m_ui->Image2, QStringLiteral(":/images/image2.png")},
        {m_ui->Image3, QStringLiteral(":/images/image3.png")},
        {m_ui->Image4, QStringLiteral(":/images/image4.png")},
        {m_ui->Image5, QStringLiteral(":/images/image5.png")},
    };
    const qreal scale = devicePixelRatioF();
    for (const auto& [label, path] : pictures) {
        // At scale 1 the plain picture is the sharp one: read once, not twice.
        label->setPixmap(scale == 1.0 ? resourcePicture(path)
                                      : QIcon(path).pixmap(QImageReader(path).size(), scale));
    }
}

bool frmMain::event(QEvent* event) {
    // Moved to a screen of another scale factor.
    if (event->type() == QEvent::ScreenChangeInternal) {
        showSharpPictures();
    }
    return QMainWindow::event(event);
}

void frmMain::followTheSteps() {
    // Tab follows the "Anleitung": the stick, the receiver type, the channel
    // list, "Starte Update", then the rest.
    const QList<QWidget*> order{
        m_ui->cmdSearch,     m_ui->txtDT_Cap,     m_ui->Command1,      m_ui->txtFAT,
        m_ui->cmbSize,       m_ui->Firm_Option_0, m_ui->Firm_Option_1, m_ui->Firm_Option_2,
        m_ui->Firm_Option_3, m_ui->Firm_Option_4, m_ui->Firm_Option_5, m_ui->Firm_Option_6,
        m_ui->Firm_Option_7, m_ui->Firm_Option_8, m_ui->Sett_Option_0, m_ui->Sett_Option_1,
        m_ui->Sett_Option_2, m_ui->Sett_Option_3, m_ui->Sett_Option_4, m_ui->cmdChoose,
        m_ui->cmdtest,       m_ui->cmdOpen,       m_ui->chkAuto,       m_ui->cmdSearchx,
        m_ui->txtOpenPath,   m_ui->cmdChoosex,    m_ui->cmdOpenx,      m_ui->cmdSaveOnStick,
    };
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    // Its caption shows the key (Alt+U) whenever it can be pressed.
    m_ui->cmdChoose->setToolTip(QStringLiteral("Alt+U"));
}

QString withAccelerator(const QString& caption) {
    if (caption == u"Starte Update") {
        return QStringLiteral("Starte &Update");
    }
    return caption;
}

void frmMain::nameControlsForScreenReaders() {
    // Named for what they are, not after the frame around them.
    m_ui->txtFAT->setAccessibleName(QStringLiteral("Dateisystem"));
    m_ui->lblHDUsedColor->setAccessibleName(QStringLiteral("Belegt"));
    m_ui->lblHDFreeColor->setAccessibleName(QStringLiteral("Frei"));
    makeAccessibleBar(*m_ui->Picture1, QStringLiteral("Belegter Speicherplatz"));
    nameNewsForScreenReaders();
}

void frmMain::nameNewsForScreenReaders() {
    // An empty label would be read as its frame's title.
    for (std::size_t n = 0; n < m_news.size(); ++n) {
        m_news[n]->setAccessibleName(m_news[n]->text().isEmpty()
                                         ? QStringLiteral("Nachricht %1: leer").arg(n + 1)
                                         : m_news[n]->text());
    }
}

void frmMain::fitToScreen() {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        return;
    }
    const QRect available = shownOn->availableGeometry();
    // The window manager's frame; before the first show an estimate of it.
    QSize frame = frameGeometry().size() - geometry().size();
    if (!isVisible() || frame.isEmpty()) {
        frame = QSize(16, 48);
    }
    if (QLayout* outer = layout()) {
        outer->activate();
    }
    const auto* scroll = static_cast<QScrollArea*>(centralWidget());
    QWidget* content = m_ui->centralwidget;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // What the window adds around its content: the status bar and the rest.
    const QSize around = size() - scroll->maximumViewportSize();
    const QSize room = available.size() - frame;
    const int wantedWidth =
        std::min(std::max(size().width(), content->sizeHint().width() + scrollBar), room.width());
    const int contentWidth = wantedWidth - around.width();
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                           : content->sizeHint().height();
    // Grows for its content up to the screen's free area, then scrolls; it
    // never shrinks below what the user made it.
    // Narrower than the content's least width, it scrolls sideways too.
    const int sideways = contentWidth < content->minimumSizeHint().width() ? scrollBar : 0;
    const QSize needed(wantedWidth, std::max(contentHeight, content->minimumSizeHint().height()) +
                                        around.height() + sideways);
    // A size the user chose stays until the content needs something new.
    if (isVisible() && needed == m_fittedFor) {
        return;
    }
    m_fittedFor = needed;
    const QSize wanted =
        needed.expandedTo(size()).boundedTo(isVisible() ? room.expandedTo(size()) : room);
    if (wanted == size()) {
        return;
    }
    resize(wanted);
    if (isVisible()) {
        // Kept on the screen when it grew past its lower or right edge.
        QRect placed = frameGeometry();
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveTop(std::max(placed.top(), available.top()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        if (placed.topLeft() != frameGeometry().topLeft()) {
            move(placed.topLeft());
        }
    }
}

void frmMain::fitToScreenLater() {
    // Once the new texts are laid out.
    QMetaObject::invokeMethod(this, &frmMain::fitToScreen, Qt::QueuedConnection);
}

void frmMain::limitServerTexts() {
    // Texts from the server wrap and are cut after a few lines (the whole
    // text is the tool tip), so a long one never pushes the window apart.
    for (WrappingLabel* news :
         {m_ui->lbl_news_0, m_ui->lbl_news_1, m_ui->lbl_news_2, m_ui->lbl_news_3}) {
        news->setMaximumLines(2);
    }
    m_ui->lbl_Aenderung->setMaximumLines(6);
    m_ui->lbl_firmstand->setMaximumLines(2);
    m_ui->lbl_settstand->setMaximumLines(2);
    m_ui->lblLW->setShowsPath(true);
}

void frmMain::Form_Load() {
    // 1
    m_tray = std::make_unique<cTray>();
    // The notification area's popup menu (a menu bar of the form would be made
    // with the style's icons, which the first paint does not need).
    m_popup = new QMenu(QStringLiteral("Popup"), this);
    m_popup->setObjectName(QStringLiteral("mnubla"));
    m_popup->addActions({m_ui->mnuPopup_0, m_ui->mnuPopup_1, m_ui->mnuPopup_2, m_ui->mnuPopup_3});
    m_drive = std::make_unique<cDrive>(*m_volumes, static_cast<StickPanelView&>(*this));
    // 2-5: separator (vbCrLf), fixed texts (catalogue.h), no choice, caption.
    m_selFirm = -1;
    m_selSett = -1;
    setWindowTitle(QStringLiteral("Orvanta USB-Stick Internetupdate Tool ") + kProgramVersion);
    // 9 came first, in the constructor: see HookMainWindow.
    // 6: selecting "MB" runs the first stick search.
    {
        const QSignalBlocker quiet(m_ui->cmbSize);
        m_ui->cmbSize->clear();
        m_ui->cmbSize->addItem(QStringLiteral("MB"), 2);
        m_ui->cmbSize->addItem(QStringLiteral("GB"), 3);
        m_ui->cmbSize->setCurrentIndex(-1);
    }
    m_ui->cmbSize->setCurrentIndex(0);
    // 7
    LoadSettings();
    m_firstSearchDone = true;
    waitBrieflyForStartUpSearch();
    // 1 and 8, the pictures of the notification area and the window, and asking
    // the desktop for its notification area (a round trip to it that makes the
    // native window): the first paint needs none of them, so they come after it.
    QTimer::singleShot(0, this, [this] {
        if (m_unloaded || !m_tray) {
            return;
        }
        m_trayShownYet = true;
        for (const int resource : {103, 104}) {
            m_tray->registerIcon(resource, trayPicture(resource));
        }
        if (const qint32 chosen = m_tray->TrayIcon_IconHandle(); chosen != 0) {
            m_tray->TrayIcon_Icon(trayPicture(chosen), chosen);
        }
        setWindowIcon(QIcon(QStringLiteral(":/icons/103.png")));
        showTrayWhereAvailable();
    });
    // 10, 11
    m_panel2->set(QStringLiteral("Suche nach Updates..."), true,
                  QStringLiteral("Updates werden gesucht."));
    setChooseCaption(m_checkCaption);
    m_ui->cmdChoose->setEnabled(false);
    m_timer1.start();
}

void frmMain::Timer1_Timer() {
    // Single-shot and guarded by the run itself: the check never starts twice,
    // also not while one of its message boxes is open.
    m_timer1.stop();
    CheckUpdates();
}

void frmMain::CheckUpdates() {
    if (m_checkRun) {
        return;
    }
    WindowUpdates* updates = windowUpdates();
    if (!updates) {
        m_panel2->set(QStringLiteral("Updatesuche nicht möglich."), true,
                      QStringLiteral("Ein Teil des Programms fehlt."));
        return;
    }
    m_checkRun = updates->checkUpdates(
        static_cast<CheckUpdatesView&>(*this), m_config.servers,
        [this](CheckUpdatesOutcome outcome) { emit checkUpdatesFinished(outcome); });
    m_checkRun->start();
}

QString frmMain::programFile(const QString& name) const {
    return m_config.programFolder + name;
}

void frmMain::Firm_Option_Click(int index) {
    if (index < 0 || index >= kModelCount) {
        return;
    }
    m_selFirm = index;
    const CatalogueModel& model = m_catalogue.models[std::size_t(index)];
    // Only a plain name is looked up in the program folder; anything else, a
    // missing or an unreadable file leaves the picture empty.
    m_ui->Image1->setPixmap(isPlainFileName(model.FirmPicture)
                                ? readProgramPicture(programFile(model.FirmPicture))
                                : QPixmap());
    m_ui->lbl_firmstand->setText(QStringLiteral("Stand: ") + model.FirmStand);
    m_ui->lbl_Aenderung->setText(model.FirmChange);
    fitToScreenLater();
    for (int k = 0; k < kVariantCount; ++k) {
        if (model.variantOffered(k)) {
            m_settOption[std::size_t(k)]->setEnabled(true);
            if (m_selSett == k) {
                m_ui->lbl_settstand->setText(QStringLiteral("Stand: ") +
                                             model.SettStand[std::size_t(k)]);
            }
        } else {
            m_settOption[std::size_t(k)]->setEnabled(false);
            if (m_selSett == k) {
                m_selSett = -1;
                clearVariantChoice(k);
                m_ui->lbl_settstand->setText(QStringLiteral("Stand: Nicht verfügbar"));
                setReihenfolge(settOrders()[std::size_t(k)]);
            }
        }
    }
}

void frmMain::Sett_Option_Click(int index) {
    if (index < 0 || index >= kVariantCount || m_selFirm < 0) {
        return;
    }
    m_selSett = index;
    m_ui->lbl_settstand->setText(
        QStringLiteral("Stand: ") +
        m_catalogue.models[std::size_t(m_selFirm)].SettStand[std::size_t(index)]);
    setReihenfolge(settOrders()[std::size_t(index)]);
}

void frmMain::clearVariantChoice(int index) {
    // An exclusive group never shows "none chosen" by itself.
    m_settGroup->setExclusive(false);
    m_settOption[std::size_t(index)]->setChecked(false);
    m_settGroup->setExclusive(true);
}

void frmMain::setReihenfolge(const QString& preview) {
    m_reihenfolge = preview;
    m_ui->lbl_reihenfolge->setText(QString(preview).replace(vbCrLf, QStringLiteral("\n")));
}

void frmMain::SetLabelCap() {
    const QString unit = m_ui->cmbSize->currentText();
    m_ui->lblSize_0->setText(unit);
    m_ui->lblSize_1->setText(unit);
    m_ui->lblSize_2->setText(unit);
}

void frmMain::setChooseEnabled(bool enabled) {
    m_ui->cmdChoose->setEnabled(enabled);
}

void frmMain::setChooseCaption(const QString& caption) {
    m_checkCaption = caption;
    m_ui->cmdChoose->setText(withAccelerator(caption));
}

void frmMain::setUpdateStatus(const QString& text, const QString& toolTip) {
    m_panel2->set(text, true, toolTip);
}

void frmMain::setNews(int index, const QString& text) {
    if (index >= 0 && index < int(m_news.size())) {
        m_news[std::size_t(index)]->setText(text);
        nameNewsForScreenReaders();
        fitToScreenLater();
    }
}

void frmMain::setCatalogue(const Catalogue& catalogue) {
    m_catalogue = catalogue;
}

void frmMain::enableModel(int model) {
    m_firmOption[std::size_t(model)]->setEnabled(true);
}

void frmMain::chooseModel(int model) {
    m_selFirm = model;
    m_firmOption[std::size_t(model)]->setChecked(true);
}

void frmMain::setVariantEnabled(int variant, bool enabled) {
    m_settOption[std::size_t(variant)]->setEnabled(enabled);
}

void frmMain::chooseVariant(int variant) {
    m_settOption[std::size_t(variant)]->setChecked(true);
}

bool frmMain::stickShown() const {
    return !m_ui->lblHDSize->text().isEmpty();
}

void frmMain::endProgram() {
    // The normal close sequence runs; closing the last window ends the program.
    close();
}
