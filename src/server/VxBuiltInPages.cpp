/*
 * Builds the server's fixed pages as texts with CR line ends. [[head]], [[companyLogo]], [[foot]]
 * and other [[...]] placeholders are left in place; this code does not fill them. Most content
 * pages begin with pageStart's lines and are joined by lines, and the search page adds a script
 * and form taken from a raw literal. StartPage fills its three portlet places by calling each
 * portlet's HandleRequest in turn. NeighbourhoodPage lists announced neighbour servers, linking
 * only those whose address is an http or https URL.
 */
#include "VxBuiltInPages.h"

#include "VxMaker.h"
#include "portal/VxPortlet.h"
#include "core/VxTools.h"
#include "core/VxYield.h"

#include <QStringList>
#include <QUrl>

namespace {

// Joins with a bare CR, never CRLF: n lines give n-1 separators, so no CR follows the last line.
QString lines(const QStringList &list) { return list.join(QLatin1Char('\r')); }

// Page texts are written with LF in the source; pages carry CR line ends.
QString withCR(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char('\r')); }

// The first lines of every content page: the head, an empty sub-menu, the
// company logo and the open content area.
QStringList pageStart()
{
    // The empty second entry becomes a blank line after [[head]] once joined.
    return {QStringLiteral("[[head]]"), QString(), QStringLiteral("<div class='subMenuButtons'></div>"),
            QStringLiteral("[[companyLogo]]"), QStringLiteral("<div class='contentArea'>")};
}

QString supportLink(const QString &text)
{
    // The text is put into the link unescaped; callers pass only fixed text or the support
    // address.
    return QStringLiteral("<a class=\"extern\" href=\"mailto:") + VxMaker::SupportEmail() + QStringLiteral("\">")
           + text + QStringLiteral("</a>");
}

// Written with LF line ends and converted to CR by Search. [[host]] is a placeholder left for the
// server. Each keystroke sends the typed text, URI-encoded, as xq of an op=search request, and the
// reply text replaces the nameList contents. The literal also closes the content area and ends
// with [[foot]].
const char searchScript[] = R"(	<script type="text/javascript">
//<![CDATA[
var requestURL = 'http://[[host]]/qel?op=search&xq=';
var is_ie = (navigator.userAgent.indexOf("MSIE") >= 0);
var is_ie5 = (navigator.appVersion.indexOf("MSIE 5.5") >= 0);
var is_opera = (navigator.userAgent.indexOf("Opera 6") >= 0 || navigator.userAgent.indexOf("Opera/6") >= 0);
var is_netscape = (navigator.userAgent.indexOf("Netscape") >= 0);
// Every request gets a number; only the newest one may show its findings,
// so a slow reply to an older text never overwrites a newer one.
var latestRequest = 0;

function show_data(strName) {
  if (strName.length > 0) {
    document.getElementById("feedback").innerHTML = "Searching...";
    var number = ++latestRequest;
    var xmlHttp = null;
    xmlHttp = GetXmlHttpObject(function () { stateChangeHandler(xmlHttp, number); });
    if (xmlHttp)
      xmlHttp_Get(xmlHttp, requestURL + encodeURIComponent(strName));
  } else {
    ++latestRequest;
    document.getElementById("nameList").innerHTML = "./.";
    document.getElementById("feedback").innerHTML = "";
  }
}

function stateChangeHandler(xmlHttp, number) {
  if (!xmlHttp || number != latestRequest)
    return;
  if (xmlHttp.readyState == 4 || xmlHttp.readyState == "complete") {
    document.getElementById("nameList").innerHTML = xmlHttp.responseText;
    document.getElementById("feedback").innerHTML = "";
  }
}

function xmlHttp_Get(xmlhttp, url) {
  xmlhttp.open("GET", url, true);
  xmlhttp.send(null);
}

function GetXmlHttpObject(handler) {
  var objXmlHttp = null;
  if (is_ie) {
    var strObjName = is_ie5 ? "Microsoft.XMLHTTP" : "Msxml2.XMLHTTP";
    try {
      objXmlHttp = new ActiveXObject(strObjName);
      objXmlHttp.onreadystatechange = handler;
    } catch (e) {
      alert("IE detected, but object could not be created. Verify that active scripting and activeX controls are enabled");
      return;
    }
  } else if (is_opera) {
    alert("Opera detected. The page may not behave as expected.");
    return;
  } else {
    objXmlHttp = new XMLHttpRequest();
    objXmlHttp.onload = handler;
    objXmlHttp.onerror = handler;
  }
  return objXmlHttp;
}

function UseValue(strVal) {
  document.frmStuff.txtName.value = strVal;
}
//]]>
</script>
<form id="Form1" name="frmStuff" action="qel">
<table id="Table2" width="600" border="0" cellpadding="4" cellspacing="0">
<tr>
  <td width="100"><label for="txtName">Search for:</label></td>
  <td width="500"><input type="text" size="50" name="txtName" id="txtName" autocomplete="off" onkeyup="show_data(this.value);" /> <span id="feedback">./.</span></td>
</tr>
<tr>
  <td width="100" height="200" valign="top">Findings:</td>
  <td width="500" valign="top"><div id="nameList">./.</div></td>
</tr>
</table>
</form>
</div>

[[foot]])";

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

// A single literal already in CR form, with the same head, sub-menu, logo and content area as
// pageStart, with extra spaces after some of them. The address book pages return it when they have
// nothing to show.
QString VxBuiltInPages::NoneAvailable()
{
    return QStringLiteral(
        "[[head]]   \r<div class='subMenuButtons'></div> \r[[companyLogo]]\r<div class='contentArea'>\r"
        "<span class='headline'>None available.</span> \r<span class='normal'>\r"
        "Sorry, this feature is either not enabled at your site or the server failed to process your request.\r"
        "<br/>\r"
        "In case you feel this is an application error, feel free to contact your local administrator\r"
        "or Selvarin's support team.\r<br/>\r"
        "Further requests will be processed, the server is running.\r</span>\r</div>\r[[foot]]");
}

QString VxBuiltInPages::About()
{
    // pageStart's five lines come first; the trailing empty entry puts a blank line before
    // [[foot]].
    return lines(pageStart() + QStringList{
        QStringLiteral("<span class=\"headline\"> Welcome to 'Corvello'!</span>"),
        QStringLiteral("<span class=\"normal\">"),
        QStringLiteral("'Corvello' publishes your address book for any Mac, Windows or Linux user. Thus, your address book"),
        QStringLiteral("may be used throughout your enterprise using any browser."),
        QStringLiteral("</span>"),
        QStringLiteral("<span class=\"headline\"> In case of problems</span>"),
        QStringLiteral("<span class=\"normal\">"),
        QStringLiteral("We are happy to assist you. In case of problems, ask our  ")
            + supportLink(QStringLiteral(" support team")) + QStringLiteral("."),
        QStringLiteral("</span>"),
        QStringLiteral("</div>"),
        QString(),
        QStringLiteral("[[foot]]"),
    });
}

QString VxBuiltInPages::Welcome()
{
    // Empty entries become blank lines between the sections once the list is joined with CR.
    return lines(pageStart() + QStringList{
        QString(),
        QStringLiteral("<span class='headlineFirst'> Welcome to 'Corvello'! </span>"),
        QString(),
        QStringLiteral("<span class='headline'>Settings</span>"),
        QStringLiteral("<span class='normal'>"),
        QStringLiteral("Open <a href=\"qel?op=settings\">Settings...</a> to change the style of this"),
        QStringLiteral("site."),
        QStringLiteral("</span>"),
        QString(),
        QStringLiteral("<span class='headline'>Cookies</span>"),
        QStringLiteral("<span class='normal'>"),
        QStringLiteral("In case you have not, please enable cookies, so that 'Corvello' can save your personal settings."),
        QStringLiteral("</span>"),
        QString(),
        QStringLiteral("<span class='headline'>Support</span>"),
        QStringLiteral("<span class='normal'>"),
        QStringLiteral("In case of problems, feel free to send an email to ") + supportLink(VxMaker::SupportEmail())
            + QStringLiteral("."),
        QStringLiteral("</span>"),
        QString(),
        QStringLiteral("</div>"),
        QString(),
        QStringLiteral("[[foot]]"),
    });
}

QString VxBuiltInPages::Settings()
{
    // Each style link keeps the current query through [[self]] and appends style=1 or style=2, the
    // cookie values that VxBuiltInFiles::StyleOf maps to the two looks; &amp; is needed because
    // the link sits in markup.
    return lines(pageStart() + QStringList{
        QStringLiteral("<span class='headlineFirst'> Client settings </span>"),
        QStringLiteral("<span class='normal'>"),
        QStringLiteral("Visual style: "),
        QStringLiteral("<ul>"),
        QStringLiteral("<li>"),
        QStringLiteral("\tInspired by the famous 'Aqua' style"),
        // A numeric reference: the page must stand as XML without the DTD.
        QStringLiteral("\t<br />&#8594;<a href=\"qel?[[self]]&amp;style=1\">Sea</a>"),
        QStringLiteral("</li><li>"),
        QStringLiteral("\tPuristic and without any graphics art"),
        QStringLiteral("\t<br />&#8594;<a href=\"qel?[[self]]&amp;style=2\">Purist</a>"),
        QStringLiteral("</li>"),
        QStringLiteral("</ul>"),
        QStringLiteral("</span>"),
        QStringLiteral("<span class='headline'>Related items</span>"),
        QStringLiteral("<span class='normal'>Corvello : <a href=\"qel?op=welcome\">Welcome Page</a>, "),
        QStringLiteral("\t<a href=\"") + VxMaker::ProductPage()
            + QStringLiteral("\" class=\"extern\" target='_blank'> 'Corvello' Product Page</a>. "),
        QStringLiteral("</span>"),
        QStringLiteral("<span class='normal'>Dornhale : <a href=\"") + VxMaker::DornhalePage()
            + QStringLiteral("\" class=\"extern\" target='_blank'>Import into and export from Mac OS X address book</a> </span>"),
        QStringLiteral("\t"),
        QStringLiteral("</div>"),
        QString(),
        QStringLiteral("[[foot]]"),
    });
}

QString VxBuiltInPages::Search()
{
    // The script literal is converted on its own because it holds LF ends; the single CR joins it
    // after the content-area line.
    return lines(pageStart()) + QLatin1Char('\r') + withCR(QString::fromUtf8(searchScript));
}

QString VxBuiltInPages::FrameTarget(const QString &url)
{
    // A frame shows only this server's own pages: no scheme, no other host.
    if (url == QLatin1String("/") || url.startsWith(QLatin1String("qel?")))
        return url;
    return QStringLiteral("/");
}

QString VxBuiltInPages::Frameset(bool columns, const QString &url)
{
    // Escaped after the check because the value goes into single-quoted attributes.
    const QString u = VxTools::HTMLForText(FrameTarget(url));
    // Both variants show the same page in two equal frames, side by side for columns and stacked
    // for rows.
    if (columns)
        return QStringLiteral("<frameset cols='*,*'> <frame SRC='") + u + QStringLiteral("'> x </frame>")
               + QStringLiteral(" <frame SRC='") + u + QStringLiteral("'> x </frame>") + QStringLiteral(" </frameset>");
    return QStringLiteral("<frameset rows='*,*'> <frame src='") + u + QStringLiteral("'> x </frame>")
           + QStringLiteral(" <frame src='") + u + QStringLiteral("'> x </frame>") + QStringLiteral(" </frameset>");
}

// status is written only when a portlet reports something other than 200; the whole page is then
// dropped and the empty text returned. Otherwise status keeps the caller's value.
QString VxBuiltInPages::StartPage(VxPortlet *board, VxPortlet *tasks, int &status)
{
    QString page = QStringLiteral(
        "[[head]]\r\r<div class='subMenuButtons'></div>\r[[companyLogo]]\r<div class=\"contentArea\">\r"
        "[[portlet.1]]\r[[portlet.2]]\r[[portlet.3]]\r</div>\r\r[[foot]]");
    // One request is shared by all places and asks for the sidebar view (sub=portlet).
    VxPortletRequest sidebar;
    sidebar.parameters.setValue(QStringLiteral("op"), QStringLiteral("board"));
    sidebar.parameters.setValue(QStringLiteral("sub"), QStringLiteral("portlet"));
    // Places 1 and 3 get board and tasks. Either may be null, and then, like the middle place,
    // yields the empty text.
    VxPortlet *slots[] = {board, nullptr, tasks};
    for (int slot = 1; slot <= 3; ++slot) {
        VxPortlet *portlet = slots[slot - 1];
        // Reset before each call, so only the current portlet's status is judged and not one left
        // by the previous call.
        sidebar.status = 200;
        // The middle place has no portlet of its own; it must not reach the browser.
        page.replace(QStringLiteral("[[portlet.") + QString::number(slot) + QStringLiteral("]]"),
                     portlet ? portlet->HandleRequest(sidebar) : QString());
        // Stops at the first place that fails; the later portlets are not asked.
        if (sidebar.status != 200) {
            status = sidebar.status;
            return QString();
        }
        VxYield::Yield();
    }
    return page;
}

QString VxBuiltInPages::NeighbourhoodPage(const Dictionary &neighbours, const QString &emptyText)
{
    QString list;
    for (int i = 0; i < neighbours.count(); ++i) {
        const QString base = neighbours.key(i).toString();
        // A neighbour announces its own address; only a web address is linked.
        if (isWebAddress(base)) {
            // Both the name and the base are escaped because they come from the announcement and
            // are placed in markup and in single-quoted href attributes.
            const QString n = VxTools::HTMLForText(neighbours.value(neighbours.key(i)).toString());
            const QString b = VxTools::HTMLForText(base);
            list += QStringLiteral("<span class='normal'>Server <b>") + n + QStringLiteral("</b><br /> ")
                    + QStringLiteral("<a href='") + b + QStringLiteral("search' class='extern'>Search</a>, ")
                    + QStringLiteral("<a href='") + b + QStringLiteral("persons' class='extern'>Contacts</a>, ")
                    + QStringLiteral("<a href='") + b + QStringLiteral("companies' class='extern'>Companies</a>, ")
                    + QStringLiteral("<a href='") + b + QStringLiteral("groups' class='extern'>Groups</a>. </span><br /> ");
        }
        VxYield::Yield();
    }
    // When no entry qualifies, including when the dictionary is empty, emptyText is shown as
    // given.
    if (list.isEmpty())
        list = emptyText;
    QString page = QStringLiteral(
        "[[head]]\r\r<div class='subMenuButtons'></div>\r[[companyLogo]]\r<div class='contentArea'>\r"
        "<span class=\"headline\"> Neighborhood Servers</span>\r[[friends]]\r<br />\r</div>\r\r[[foot]]");
    // Replaces only the one placeholder at its found position, 11 characters long, so a
    // "[[friends]]" inside list stays as it is.
    const qsizetype at = page.indexOf(QLatin1String("[[friends]]"));
    return page.replace(at, int(qstrlen("[[friends]]")), list);
}
