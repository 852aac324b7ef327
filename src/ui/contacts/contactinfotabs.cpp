// ContactEditor: the tabs "个人信息", "工作信息", "客户关系" and "家庭教育".

#include "ui/contacts/contacteditor.h"

#include "contacts/contactchoices.h"
#include "labels/labels.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "schedule/contactreminders.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "ui/contacts/contactdialogs.h"
#include "ui/contacts/contacteditor_parts.h"
#include "ui/contacts/contacticons.h"
#include "ui/contacts/contactphotos.h"
#include "ui/contacts/contactpicker.h"
#include "ui/schedule/contactreminderdialog.h"
#include "ui/shell/dialogsupport.h"
#include "ui/tasks/taskeditor.h"  // AskAttachmentKind
#include "ui/widgets/datepopup.h"
#include "ui/widgets/editorparts.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/typeddatetime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

namespace velora::ui {

using namespace velora::contacts;

namespace {

using Row = std::pair<QWidget*, QWidget*>;

// A page of captioned controls in two columns, scrolled when the window is small.
QWidget* formPage(QWidget* parent, const QList<Row>& rows, QWidget* below = nullptr) {
  // The scroll area, not the inner page, is what the caller gets and places in the tab.
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* grid = new QGridLayout(page);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Rows are split into two halves, with the left half taking the extra row when the count is odd.
  // For example, the personal tab's 28 rows give half = 14, so rows 0–13 go to columns 0–1 and
  // rows 14–27 go to columns 3–4. The work tab's 17 rows give 9 on the left and 8 on the right.
  const int half = int((rows.size() + 1) / 2);
  for (int i = 0; i < rows.size(); ++i) {
    const int column = i < half ? 0 : 3;
    const int row = i < half ? i : i - half;
    grid->addWidget(rows[i].first, row, column);
    grid->addWidget(rows[i].second, row, column + 1);
  }
  // Column 2 holds no widgets and only keeps a 16-pixel gap between the two caption/control pairs.
  // Only the two control columns stretch, so the captions keep their natural width.
  grid->setColumnMinimumWidth(2, 16);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  // The extra widget spans all five columns on the row just below the taller left half.
  if (below) grid->addWidget(below, half, 0, 1, 5);
  // Stretching the row after the last used one pushes all the rows to the top of the page when the
  // window is tall.
  grid->setRowStretch(half + 1, 1);
  scroll->setWidget(page);
  return scroll;
}

}  // namespace

QWidget* ContactEditor::buildPersonalTab() {
  auto* holder = new QWidget(this);
  // Every caption and control below is created on this temporary holder. The grid in formPage, or
  // the birthday row's layout, reparents each one, and only then is the holder deleted.
  auto* p = holder;
  auto row = [&](const QString& text, QWidget* w) { return Row(captionLabel(text, p), w); };

  // 生日：date box with its tick, 阳历 / 阴历 and 显示.
  auto* birthday = new QWidget(p);
  birthdayOn_ = new QCheckBox(birthday);
  birthdayOn_->setObjectName(QStringLiteral("uhsrOn"));
  birthday_ = new QDateEdit(birthday);
  birthday_->setObjectName(QStringLiteral("uhsr"));
  birthday_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  // Both helpers are applied to the date box here, before it is placed, so it behaves like the
  // other date fields of the program.
  UseProgramCalendar(birthday_);
  AcceptTypedDateTime(birthday_);
  solar_ = new QRadioButton(QStringLiteral("阳历"), birthday);
  solar_->setObjectName(QStringLiteral("solar"));
  lunar_ = new QRadioButton(QStringLiteral("阴历"), birthday);
  lunar_->setObjectName(QStringLiteral("lunar"));
  // Solar is the default calendar, so the choice is never left blank when a contact has no stored
  // value.
  solar_->setChecked(true);
  showBirthday_ = new QCheckBox(QStringLiteral("显示"), birthday);
  showBirthday_->setObjectName(QStringLiteral("uisalart"));
  showBirthday_->setToolTip(QStringLiteral("显示在“日程表”和“今日日程”中"));
  auto* bl = new QHBoxLayout(birthday);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(birthdayOn_);
  bl->addWidget(birthday_);
  bl->addWidget(solar_);
  bl->addWidget(lunar_);
  bl->addWidget(showBirthday_);
  bl->addStretch(1);
  // Ticking or unticking the box enables or disables the date and marks the birthday as touched,
  // so a later save can tell a deliberate change from the untouched default.
  connect(birthdayOn_, &QCheckBox::toggled, this, [this](bool on) {
    birthday_->setEnabled(on);
    birthdayTouched_ = true;
  });
  // A date edit also counts as touched, even if the box was not ticked.
  connect(birthday_, &QDateEdit::dateChanged, this, [this] { birthdayTouched_ = true; });
  // Showing the birthday implies having one, so "显示" switches the birthday on. Unticking "显示"
  // leaves the birthday tick as it is.
  connect(showBirthday_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) birthdayOn_->setChecked(true);
  });

  // The first item is empty, so a contact with no stored sex shows a blank choice. The same
  // leading empty entry is added to the zodiac, blood-type and nationality lists, but not to the
  // star signs.
  auto* sex = comboBox(p, QStringLiteral("uxb"), {QString(), QStringLiteral("女"), QStringLiteral("男")});
  auto* zodiac = comboBox(p, QStringLiteral("usx"), QStringList{QString()} + ZodiacAnimals());
  auto* blood = comboBox(p, QStringLiteral("uxx"), QStringList{QString()} + BloodTypes());
  // Forces typed blood types to uppercase. Because textEdited fires only for user typing and not
  // for setEditText, this handler does not call itself again.
  connect(blood->lineEdit(), &QLineEdit::textEdited, blood, [blood](const QString& text) {
    if (text != text.toUpper()) blood->setEditText(text.toUpper());
  });
  auto* stars = comboBox(p, QStringLiteral("uxz"), StarSigns());
  auto* nation = comboBox(p, QStringLiteral("text3"), QStringList{QString()} + Nationalities());

  QList<Row> rows = {
      row(QStringLiteral("昵称"), lineEdit(p, QStringLiteral("unc"))),
      row(QStringLiteral("性别"), sex),
      row(QStringLiteral("属相"), zodiac),
      row(QStringLiteral("血型"), blood),
      row(QStringLiteral("星座"), stars),
      row(QStringLiteral("民族"), nation),
      row(QStringLiteral("健康状况"), lineEdit(p, QStringLiteral("utz"))),
      row(QStringLiteral("财务状况"), lineEdit(p, QStringLiteral("text4"))),
      row(QStringLiteral("外貌特征"), lineEdit(p, QStringLiteral("urhxr"))),
      row(QStringLiteral("休闲喜好"), lineEdit(p, QStringLiteral("uah"))),
      row(QStringLiteral("爱好、擅长"), lineEdit(p, QStringLiteral("utc"))),
      row(QStringLiteral("喜好话题："), lineEdit(p, QStringLiteral("uahht"))),
      row(QStringLiteral("讨厌话题"), lineEdit(p, QStringLiteral("text5"))),
      row(QStringLiteral("喜读什么书"), lineEdit(p, QStringLiteral("text6"))),
      row(QStringLiteral("喜欢的运动"), lineEdit(p, QStringLiteral("uydah"))),
      row(QStringLiteral("车子品牌"), lineEdit(p, QStringLiteral("text7"))),
      row(QStringLiteral("饮酒习惯"), lineEdit(p, QStringLiteral("uyjsh"))),
      row(QStringLiteral("所嗜酒类"), lineEdit(p, QStringLiteral("text11"))),
      row(QStringLiteral("吸烟习惯"), lineEdit(p, QStringLiteral("text12"))),
      row(QStringLiteral("所嗜烟类"), lineEdit(p, QStringLiteral("text13"))),
      row(QStringLiteral("饮食习惯"), lineEdit(p, QStringLiteral("upacs"))),
      row(QStringLiteral("得意的成就"), lineEdit(p, QStringLiteral("text8"))),
      row(QStringLiteral("长期目标"), lineEdit(p, QStringLiteral("text9"))),
      row(QStringLiteral("短期目标"), lineEdit(p, QStringLiteral("text10"))),
  };
  // Custom fields 5–8 belong to this tab. The other tabs continue the numbering with 9–12, 13–16
  // and 17, so each custom field number appears on exactly one tab.
  for (int i = 5; i <= 8; ++i) rows << Row(customCaptionLabel(p, i), lineEdit(p, QStringLiteral("field%1").arg(i)));

  auto* birthdayRow = new QWidget(p);
  auto* br = new QHBoxLayout(birthdayRow);
  // The 4-pixel top margin separates the birthday line from the last grid row above it.
  br->setContentsMargins(0, 4, 0, 0);
  auto* birthdayCaption = captionLabel(QStringLiteral("生日："), birthdayRow);
  br->addWidget(birthdayCaption);
  br->addWidget(birthday, 1);
  // The birthday line is passed as formPage's extra widget, so it spans the full width under both
  // columns rather than taking a slot in either half.
  QWidget* page = formPage(this, rows, birthdayRow);
  page->setObjectName(QStringLiteral("personalTab"));
  // Any control created on the holder but not placed in rows or in the birthday row would be
  // destroyed by this delete.
  delete holder;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildWorkTab() {
  auto* p = new QWidget(this);
  p->hide();
  // Every field on this tab is a plain line edit, so the helper takes only the caption and the
  // column name.
  auto row = [&](const QString& text, const QString& column) {
    return Row(captionLabel(text, p), lineEdit(p, column));
  };
  QList<Row> rows = {
      row(QStringLiteral("工作经验1"), QStringLiteral("text14")),
      row(QStringLiteral("工作经验2"), QStringLiteral("text15")),
      row(QStringLiteral("工作经验3"), QStringLiteral("text16")),
      row(QStringLiteral("工作经验4"), QStringLiteral("text17")),
      row(QStringLiteral("在单位的前一个职务"), QStringLiteral("text18")),
      row(QStringLiteral("办公室地位描述"), QStringLiteral("text19")),
      row(QStringLiteral("在公司内部发展前景"), QStringLiteral("text20")),
      row(QStringLiteral("对其所在公司的评论"), QStringLiteral("text21")),
      row(QStringLiteral("对你所在公司的评论"), QStringLiteral("text22")),
      row(QStringLiteral("长期事业目标"), QStringLiteral("text23")),
      row(QStringLiteral("短期事业目标"), QStringLiteral("text24")),
      row(QStringLiteral("该人的人际状况"), QStringLiteral("text25")),
      row(QStringLiteral("其他人对其评论"), QStringLiteral("text26")),
  };
  // 13 fixed rows plus 4 custom fields make 17, which formPage splits into 9 rows on the left and
  // 8 on the right.
  for (int i = 9; i <= 12; ++i) rows << Row(customCaptionLabel(p, i), lineEdit(p, QStringLiteral("field%1").arg(i)));
  // No extra widget is passed, so this page has only the two columns.
  QWidget* page = formPage(this, rows);
  page->setObjectName(QStringLiteral("workTab"));
  delete p;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildCustomerTab() {
  auto* p = new QWidget(this);
  p->hide();
  auto row = [&](const QString& text, QWidget* w) { return Row(captionLabel(text, p), w); };
  // 18 fixed rows plus 4 custom fields make 22, split 11 and 11. The combo boxes here get no item
  // list, so they start with whatever items comboBox itself supplies.
  QList<Row> rows = {
      row(QStringLiteral("法人代表"), lineEdit(p, QStringLiteral("text27"))),
      row(QStringLiteral("主营业务"), lineEdit(p, QStringLiteral("text28"))),
      row(QStringLiteral("年销售额"), lineEdit(p, QStringLiteral("text29"))),
      row(QStringLiteral("发展目标"), lineEdit(p, QStringLiteral("text30"))),
      row(QStringLiteral("企业声誉"), lineEdit(p, QStringLiteral("text31"))),
      row(QStringLiteral("客户类型"), comboBox(p, QStringLiteral("text32"))),
      row(QStringLiteral("客户状态"), comboBox(p, QStringLiteral("text33"))),
      row(QStringLiteral("企业组织形式"), comboBox(p, QStringLiteral("text34"))),
      row(QStringLiteral("公司成立日期"), lineEdit(p, QStringLiteral("text35"))),
      row(QStringLiteral("开户银行帐号"), lineEdit(p, QStringLiteral("text36"))),
      row(QStringLiteral("经营特点"), lineEdit(p, QStringLiteral("text37"))),
      row(QStringLiteral("发展潜力"), lineEdit(p, QStringLiteral("text38"))),
      row(QStringLiteral("客户来源"), comboBox(p, QStringLiteral("text39"))),
      row(QStringLiteral("客户潜力"), lineEdit(p, QStringLiteral("text40"))),
      row(QStringLiteral("竞争对手"), lineEdit(p, QStringLiteral("text41"))),
      row(QStringLiteral("竞争优势"), lineEdit(p, QStringLiteral("text42"))),
      row(QStringLiteral("竞争劣势"), lineEdit(p, QStringLiteral("text43"))),
      row(QStringLiteral("主要需求"), lineEdit(p, QStringLiteral("text44"))),
  };
  // Custom fields 13–16 follow on from the work tab's 9–12.
  for (int i = 13; i <= 16; ++i) rows << Row(customCaptionLabel(p, i), lineEdit(p, QStringLiteral("field%1").arg(i)));
  QWidget* page = formPage(this, rows);
  page->setObjectName(QStringLiteral("customerTab"));
  delete p;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildFamilyTab() {
  auto* p = new QWidget(this);
  p->hide();
  auto row = [&](const QString& text, QWidget* w) { return Row(captionLabel(text, p), w); };

  // The anniversary line is built like the birthday line, but it has no calendar choice. Its tick
  // drives setEnabled directly and marks nothing as touched.
  auto* anniversary = new QWidget(p);
  anniversaryOn_ = new QCheckBox(anniversary);
  anniversaryOn_->setObjectName(QStringLiteral("ujhjnrOn"));
  anniversary_ = new QDateEdit(anniversary);
  anniversary_->setObjectName(QStringLiteral("ujhjnr"));
  anniversary_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  UseProgramCalendar(anniversary_);
  AcceptTypedDateTime(anniversary_);
  showAnniversary_ = new QCheckBox(QStringLiteral("显示"), anniversary);
  showAnniversary_->setObjectName(QStringLiteral("jnrtx"));
  showAnniversary_->setToolTip(QStringLiteral("显示在“日程表”和“今日日程”中"));
  auto* al = new QHBoxLayout(anniversary);
  al->setContentsMargins(0, 0, 0, 0);
  al->addWidget(anniversaryOn_);
  al->addWidget(anniversary_, 1);
  al->addWidget(showAnniversary_);
  connect(anniversaryOn_, &QCheckBox::toggled, anniversary_, &QWidget::setEnabled);
  // As with the birthday, showing the anniversary ticks its box, and unticking "显示" leaves the box
  // alone.
  connect(showAnniversary_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) anniversaryOn_->setChecked(true);
  });

  // The anniversary control sits in an ordinary grid slot, the 16th row, unlike the birthday line,
  // which spans the page. 23 fixed rows plus one custom field give 24 rows, split 12 and 12, which
  // puts the anniversary in the right-hand column.
  QList<Row> rows = {
      row(QStringLiteral("最高学历"), comboBox(p, QStringLiteral("uzgxl"))),
      row(QStringLiteral("毕业院校"), comboBox(p, QStringLiteral("ubyyx"))),
      row(QStringLiteral("所学专业"), lineEdit(p, QStringLiteral("text53"))),
      row(QStringLiteral("毕业时间"), lineEdit(p, QStringLiteral("text54"))),
      row(QStringLiteral("职称资格1"), comboBox(p, QStringLiteral("uzczg"))),
      row(QStringLiteral("职称资格2"), comboBox(p, QStringLiteral("text52"))),
      row(QStringLiteral("上学时趣事"), lineEdit(p, QStringLiteral("text55"))),
      row(QStringLiteral("对学历态度"), lineEdit(p, QStringLiteral("text56"))),
      row(QStringLiteral("其它教育"), lineEdit(p, QStringLiteral("text57"))),
      row(QStringLiteral("兵役军种"), comboBox(p, QStringLiteral("ubybz"))),
      row(QStringLiteral("最高军衔"), comboBox(p, QStringLiteral("utyjx"))),
      row(QStringLiteral("籍贯"), lineEdit(p, QStringLiteral("uhjg"))),
      row(QStringLiteral("曾居住地"), lineEdit(p, QStringLiteral("text45"))),
      row(QStringLiteral("家庭状况"), lineEdit(p, QStringLiteral("text46"))),
      row(QStringLiteral("婚姻状况"), lineEdit(p, QStringLiteral("text47"))),
      row(QStringLiteral("婚纪念日"), anniversary),
      row(QStringLiteral("配偶姓名"), lineEdit(p, QStringLiteral("upo"))),
      row(QStringLiteral("配偶学历"), lineEdit(p, QStringLiteral("text48"))),
      row(QStringLiteral("配偶喜好"), lineEdit(p, QStringLiteral("upoxq"))),
      row(QStringLiteral("子女姓名"), lineEdit(p, QStringLiteral("ujtcy"))),
      row(QStringLiteral("子女年龄"), lineEdit(p, QStringLiteral("text49"))),
      row(QStringLiteral("子女教育"), lineEdit(p, QStringLiteral("text50"))),
      row(QStringLiteral("子女喜好"), lineEdit(p, QStringLiteral("text51"))),
  };
  // Only custom field 17 belongs here, which closes the numbering started at 5 on the personal
  // tab.
  rows << Row(customCaptionLabel(p, 17), lineEdit(p, QStringLiteral("field17")));
  QWidget* page = formPage(this, rows);
  page->setObjectName(QStringLiteral("familyTab"));
  delete p;  // its controls now live on the page
  return page;
}

}  // namespace velora::ui
