/*
 * Decides which files in a data folder are user databases and whether a name may become one, and
 * builds the contact column captions. ListUserDatabases turns each *.lcg file name into a user
 * name, and FindUserIgnoringCase searches that list. UserNameProblem holds the rules for any name
 * used as a file name; NewUserNameProblem adds one rule for names a user takes anew, and
 * PasswordProblem applies the same byte limit to passwords.
 */
#include "accounts/users.h"

#include "text/gb18030.h"
#include "text/labeltext.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace velora {

QStringList ListUserDatabases(const QString& folder) {
  QStringList names;
  // Hidden and system files are iterated too, so only the leading-dot test below drops names: a
  // hidden *.lcg whose name has no leading dot is still listed.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    const QString fileName = it.fileName();
    if (fileName.startsWith(u'.')) continue;
    if (fileName.compare(QStringLiteral("pubinfo.lcg"), Qt::CaseInsensitive) == 0) continue;
    // The last dot splits off the extension, which is compared without regard to case: "Bob.LCG"
    // gives "Bob", "a.b.lcg" gives "a.b", and a name with no dot is skipped.
    const qsizetype lastDot = fileName.lastIndexOf(u'.');
    if (lastDot < 0 || fileName.mid(lastDot + 1).toLower() != QStringLiteral("lcg")) continue;
    names << fileName.left(lastDot);
  }
  return names;
}

QString FindUserIgnoringCase(const QString& folder, const QString& name) {
  for (const QString& user : ListUserDatabases(folder))
    if (user.compare(name, Qt::CaseInsensitive) == 0) return user;
  return {};
}

QString UserNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("请输入用户名！");
  if (name.startsWith(u'.')) return QStringLiteral("用户名不能以“.”开头！");
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t c = name[i].unicode();
    // A valid surrogate pair is joined into one code point so that its category is checked as a
    // whole. A lone surrogate is refused with the same message as a control character.
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(name[i], name[i + 1]);
      ++i;
    } else if (QChar::isSurrogate(c)) {
      return QStringLiteral("用户名不能包含“/”、“\\”或控制字符！");
    }
    const QChar::Category cat = QChar::category(c);
    if (c == u'/' || c == u'\\' || cat == QChar::Other_Control || cat == QChar::Other_Format ||
        cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
      return QStringLiteral("用户名不能包含“/”、“\\”或控制字符！");
  }
  if (name.compare(QStringLiteral("pubinfo"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("该用户名为系统保留，请换一个用户名！");
  // The length is measured in GB18030 bytes, not characters, so a short name in a wide script can
  // still go over the limit.
  if (toGb18030(name).size() > kMaxAccountTextBytes)
    return QStringLiteral("用户名不能超过24个字节（12个汉字）！");
  return {};
}

QString NewUserNameProblem(const QString& name) {
  if (QString problem = UserNameProblem(name); !problem.isEmpty()) return problem;
  if (name.startsWith(u'-')) return QStringLiteral("用户名不能以“-”开头！");
  return {};
}

QString PasswordProblem(const QString& password) {
  if (toGb18030(password).size() > kMaxAccountTextBytes) return QStringLiteral("密码不能超过24个字节（12个汉字）！");
  return {};
}

namespace {
const char16_t kContactCaptions[] =
    u"uname=姓名,uxb=性别,uwkaddress=工作单位,uzw=部门职务,umtel=移动电话,uwtlp=办公电话,uhtlp=住宅电话,uwcz=单位传真,"
    u"uemail=电子邮件,text1=电子邮件2,uqq=QQ/MSN等,ujtdz=家庭地址,text2=办公地址,unc=昵称,usx=属相,uhsr=生日,uxx=血型,"
    u"text3=民族,utc=爱好、擅长,urhxr=外貌特征,uahht=爱好话题,text5=讨厌话题,text6=喜读什么书,text7=车子品牌,"
    u"uydah=喜欢的运动,ulevel=重要等级,text4=财务状况,utz=健康状况,upacs=饮食习惯,uyjsh=饮酒习惯,text11=所嗜酒类,"
    u"text12=吸烟习惯,text13=所嗜烟类,text8=得意的成就,text9=长期目标,text10=短期目标,text14=工作经验1,"
    u"text15=工作经验2,text16=工作经验3,text17=工作经验4,text18=在单位的前一个职务,text19=办公室地位描述,"
    u"text20=在公司内部发展前景,text21=对其所在公司的评论,text22=对你所在公司的评论,text23=长期事业目标,"
    u"text24=短期事业目标,text25=该人的人际状况,text26=其他人对其评论,text27=法人代表,text28=主营业务,text29=年销售额,"
    u"text30=发展目标,text31=企业声誉,text32=客户类型,text33=客户状态,text34=企业组织形式 ,text35=公司成立日期,"
    u"text36=开户银行帐号,text37=经营特点,text38=发展潜力,text39=客户来源,text40=客户潜力,text41=竞争对手,"
    u"text42=竞争优势,text43=竞争劣势,text44=主要需求,uhjg=籍贯,uzczg=职称资格1,text52=职称资格2,text45=曾居住地,"
    u"text46=家庭状况,text47=婚姻状况,upo=配偶姓名,text48=配偶学历,upoxq=配偶爱好,ujhjnr=婚纪念日,ujtcy=子女姓名,"
    u"text49=子女年龄,text50=子女教育,text51=子女喜好,uzgxl=最高学历,text53=所学专业,ubyyx=毕业院校,text54=毕业时间,"
    u"text55=上学时趣事,text56=对学历态度,text57=其它教育,ubybz=兵役兵种,utyjx=退役军衔,uxy=心愿,ufz=备注信息";
}  // namespace

QList<CaptionPair> ContactCaptionList(const Settings& settings) {
  QList<CaptionPair> pairs;
  const QStringList items = ParseLabelText(QString::fromUtf16(kContactCaptions));
  for (const QString& item : items) {
    // The item is split at the first "=": the left part is the column and the rest is the caption.
    // An item without "=" is dropped.
    const qsizetype eq = item.indexOf(u'=');
    if (eq < 0) continue;
    pairs.append({item.left(eq), item.mid(eq + 1)});
  }
  // Custom field captions are added only when the settings file exists; without it the list holds
  // the built-in columns alone.
  if (settings.fileExists()) {
    for (int n = 1; n <= kCustomFieldCount; ++n)
      pairs.append({QStringLiteral("field") + QString::number(n), settings.customFieldCaption(n)});
  }
  return pairs;
}

}  // namespace velora
