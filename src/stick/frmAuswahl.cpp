#include "frmAuswahl.h"

#include "stick/cDrive.h"
#include "ui_frmAuswahl.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

int twipsToPixels(int twips, const QWidget& widget) {
    return twips * widget.logicalDpiX() / 1440;
}

} // namespace

frmAuswahl::frmAuswahl(cDrive& drives, QWidget* owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::frmAuswahl>()), m_drives(drives) {
    m_ui->setupUi(this);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_ui->ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ListView1_ItemClick(item); });
    // The highlighted row is the choice, whether the mouse or the keys moved it.
    connect(m_ui->ListView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ListView1_ItemClick(item); });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmAuswahl::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::close);
    Form_Load();
}

frmAuswahl::~frmAuswahl() = default;

void frmAuswahl::Form_Load() {
    setWindowIcon(QIcon(QStringLiteral(":/icons/103.png")));
    QTreeWidget& list = *m_ui->ListView1;
    list.setColumnCount(2);
    list.setHeaderLabels(
        {QStringLiteral("Laufwerksbuchstabe"), QStringLiteral("Laufwerksbezeichnung")});
    // The designed widths may cut a title short in a larger font.
    for (int column = 0; column < 2; ++column) {
        list.headerItem()->setToolTip(column, list.headerItem()->text(column));
    }
    list.setRootIsDecorated(false);
    list.setAccessibleName(QStringLiteral("Wechseldatenträger"));
    // A mount point's end names the stick; keep it in view in the narrow column.
    list.setTextElideMode(Qt::ElideMiddle);
    // A flat header whose columns the user cannot resize or click.
    QHeaderView& header = *list.header();
    header.setStretchLastSection(false);
    header.setSectionsClickable(false);
    header.setSectionsMovable(false);
    header.setSectionResizeMode(QHeaderView::Fixed);
    header.setStyleSheet(QStringLiteral("QHeaderView::section { border: none; "
                                        "border-bottom: 1px solid palette(mid); "
                                        "background: palette(window); padding: 2px 4px; }"));
    // The designed widths are the least; a title in this font may need more.
    int columns = 0;
    for (const auto& [column, twips] : {std::pair{0, kLetterColumnTwips}, {1, kLabelColumnTwips}}) {
        const int width = std::max(twipsToPixels(twips, list), header.sectionSizeHint(column));
        list.setColumnWidth(column, width);
        columns += width;
    }
    list.setMinimumWidth(columns + 2 * list.frameWidth() +
                         list.style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    showDrives(m_drives.stickDrives());
    m_sSelDrive = m_drives.p_GetDriveLetters(QStringLiteral("0"));
    if (QTreeWidgetItem* first = list.topLevelItem(0)) {
        list.setCurrentItem(first);
    }
    list.setFocus();
}

void frmAuswahl::showDrives(const QList<StickDrive>& drives) {
    QTreeWidget& list = *m_ui->ListView1;
    // Rows change here, not the user's choice.
    const QSignalBlocker blocker(list);
    const QTreeWidgetItem* highlighted = list.currentItem();
    const QString chosen = highlighted ? highlighted->text(0) : QString();
    bool chosenStays = false;
    for (int row = list.topLevelItemCount() - 1; row >= 0; --row) {
        QTreeWidgetItem* item = list.topLevelItem(row);
        const auto it = std::find_if(drives.begin(), drives.end(), [item](const StickDrive& d) {
            return d.root == item->text(0);
        });
        if (it == drives.end()) {
            delete list.takeTopLevelItem(row);
            continue;
        }
        chosenStays = chosenStays || item->text(0) == chosen;
        item->setText(1, it->label);
        item->setToolTip(1, it->label);
    }
    for (const StickDrive& drive : drives) {
        if (!list.findItems(drive.root, Qt::MatchExactly, 0).isEmpty()) {
            continue;
        }
        auto* item = new QTreeWidgetItem(&list);
        item->setText(0, drive.root);
        item->setText(1, drive.label);
        // Mount points are longer than drive letters; the columns keep their width.
        item->setToolTip(0, drive.root);
        item->setToolTip(1, drive.label);
    }
    if (highlighted != nullptr && !chosenStays) {
        // The highlight has moved on by itself; that is no choice.
        m_sSelDrive.clear();
        m_ui->cmdOK->setEnabled(false);
        if (list.currentItem() == nullptr && list.topLevelItemCount() > 0) {
            list.setCurrentItem(list.topLevelItem(0));
        }
    }
}

void frmAuswahl::setVisible(bool visible) {
    QWidget* owner = parentWidget();
    if (visible && owner != nullptr && !owner->isVisible()) {
        if (!m_waitingForOwner) {
            m_waitingForOwner = true;
            owner->installEventFilter(this);
        }
        return;
    }
    QDialog::setVisible(visible);
}

bool frmAuswahl::eventFilter(QObject* watched, QEvent* event) {
    if (m_waitingForOwner && watched == parentWidget() && event->type() == QEvent::Show) {
        m_waitingForOwner = false;
        watched->removeEventFilter(this);
        // After the owner's own window is up, not before it.
        QTimer::singleShot(0, this, &frmAuswahl::showAboveOwner);
    }
    return QDialog::eventFilter(watched, event);
}

void frmAuswahl::showAboveOwner() {
    show();
    raise();
    activateWindow();
}

void frmAuswahl::ListView1_ItemClick(QTreeWidgetItem* item) {
    if (item != nullptr) {
        choose(item->text(0));
    }
}

void frmAuswahl::choose(const QString& root) {
    m_sSelDrive = root;
    m_ui->cmdOK->setEnabled(true);
}

void frmAuswahl::cmdOK_Click() {
    if (m_sSelDrive.isEmpty()) {
        return;
    }
    // A drive that left without the chooser being told is not handed over.
    if (!m_drives.mp_RootMounted(m_sSelDrive)) {
        const QList<QTreeWidgetItem*> gone =
            m_ui->ListView1->findItems(m_sSelDrive, Qt::MatchExactly, 0);
        QList<StickDrive> left;
        for (int row = 0; row < m_ui->ListView1->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = m_ui->ListView1->topLevelItem(row);
            if (!gone.contains(item)) {
                left.append({item->text(0), item->text(1)});
            }
        }
        showDrives(left);
        return;
    }
    m_drives.ChooseUSB_Info(m_sSelDrive);
    emit handedOver();
    close();
}
