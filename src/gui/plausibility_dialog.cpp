/*
 * Builds a modal list of text lines with a row of buttons and reports one answer, a button index
 * or a line index. Clicks and double-clicks both go through _choose, which stores the answer and
 * accepts the dialog. The finished signal then hands that answer to the callback given to
 * open_with, if there is one; closing without a choice takes the same path with the answer still
 * unset.
 */
#include "plausibility_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrac {

namespace {

// Tall enough for a dozen lines before the list scrolls; the dialog never outgrows a laptop
// screen, however many problems there are.
constexpr int VISIBLE_LINES = 12;

} // namespace

PlausibilityDialog::PlausibilityDialog(const QString& title, const QString& text,
                                       const QStringList& lines, const QStringList& buttons,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("plausibility_dialog"));
    setWindowTitle(title);
    setModal(true);

    intro_ = new QLabel(text, this);
    intro_->setObjectName(QStringLiteral("plausibility_intro"));
    intro_->setWordWrap(true);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("plausibility_list"));
    list_->setAccessibleName(text);
    list_->setWordWrap(true);
    // A wrapped problem stays apart from the next one.
    list_->setAlternatingRowColors(true);
    list_->setSpacing(1);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& line : lines) {
        auto* item = new QListWidgetItem(line, list_);
        item->setToolTip(line);
    }
    const int row = list_->fontMetrics().lineSpacing() + 4;
    // The height follows the number of lines between 3 and 12 rows: one line still gets 3 rows, 40
    // lines get 12 and scroll.
    list_->setMinimumSize(460, row * std::clamp(int(lines.size()), 3, VISIBLE_LINES) + 6);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { _choose(-1, list_->row(item)); });

    auto* box = new QDialogButtonBox(this);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* b = box->addButton(buttons[i], QDialogButtonBox::ActionRole);
        b->setObjectName(QStringLiteral("plausibility_button_%1").arg(i));
        b->setAccessibleName(buttons[i]);
        connect(b, &QPushButton::clicked, this, [this, i] { _choose(i, -1); });
        buttons_ << b;
    }
    if (!buttons_.isEmpty()) {
        buttons_.front()->setDefault(true);
        buttons_.front()->setFocus();
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro_);
    layout->addWidget(list_, 1);
    layout->addWidget(box);

    // Escape, the close button of the frame: no choice.
    connect(this, &QDialog::finished, this, [this](int) {
        // The callback is moved out and cleared before it runs, so it is called once per opening
        // and may itself call open_with again without its new callback being wiped.
        if (done_) {
            auto done = std::move(done_);
            done_ = nullptr;
            done(answer_);
        }
    });
}

void PlausibilityDialog::open_with(std::function<void(const Prompter::ListAnswer&)> done)
{
    // Clears the answer of an earlier showing, which would otherwise be reported when this one is
    // closed without a choice.
    answer_ = {};
    done_ = std::move(done);
    open();
}

void PlausibilityDialog::_choose(int button, int line)
{
    // The answer must be set before accept, which emits finished and so runs the callback. The
    // side not chosen is -1.
    answer_ = {button, line};
    accept();
}

} // namespace veltrac
