#include "cap_reader.h"

#include "text_utils.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace nimbrel::service {

namespace {

// Bounds no real feed comes near: a text this long is cut, a feed this deep or with this many
// entries is refused.
constexpr std::size_t kMaxText = 256 * 1024;
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxMessages = 20000;

std::string_view localName(const char* name)
{
    std::string_view n(name);
    const std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string trimmed(const std::string& text)
{
    const std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    const std::size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// "sender,identifier,sent sender,identifier,sent ..."
std::vector<Warning::Reference> parseReferences(const std::string& text)
{
    std::vector<Warning::Reference> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t b = text.find_first_not_of(" \t\r\n", pos);
        if (b == std::string::npos)
            break;
        std::size_t e = text.find_first_of(" \t\r\n", b);
        if (e == std::string::npos)
            e = text.size();
        const std::string triple = text.substr(b, e - b);
        const std::size_t c1 = triple.find(',');
        const std::size_t c2 = c1 == std::string::npos ? c1 : triple.find(',', c1 + 1);
        if (c2 != std::string::npos) {
            Warning::Reference r;
            r.identifier = triple.substr(c1 + 1, c2 - c1 - 1);
            r.sent = parseIsoInstant(triple.substr(c2 + 1)).value_or(kNoTime);
            if (!r.identifier.empty())
                out.push_back(std::move(r));
        }
        pos = e;
    }
    return out;
}

// MeteoAlarm's Atom entries carry no awareness level: their title leads with its colour
// ("Yellow Thunderstorm Warning issued for Belgium - Liège"), while the severity of a green
// one may still say "Moderate". 0: no colour leads.
int levelOfLeadingColour(std::string_view text)
{
    std::string word(text.substr(0, text.find(' ')));
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "green"    ? 1
           : word == "yellow" ? 2
           : word == "orange" ? 3
           : word == "red"    ? 4
                              : 0;
}

struct Info
{
    CapInfo cap;
    std::string onset, effective, expires, awareness;
};

struct Record
{
    std::size_t depth = 0;
    std::string identifier, sent, status, msgType, references, title, summary, link;
    Info implicit; // the CAP fields of a feed entry that carries no <info>
    std::vector<Info> infos;
};

class Reader
{
public:
    Reader(std::string_view source) : m_source(source) {}

    CapFeed read(std::string_view xml)
    {
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate("UTF-8"), XML_ParserFree);
        if (!parser)
            throw CapFormatError("cannot make an XML parser");
        m_parser = parser.get();
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(m_parser, &Reader::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &Reader::onDoctype);
        const XML_Status status =
            XML_Parse(m_parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
        if (status != XML_STATUS_OK || !m_refusal.empty()) {
            const std::string why =
                m_refusal.empty() ? XML_ErrorString(XML_GetErrorCode(m_parser)) : m_refusal;
            throw CapFormatError("malformed XML at line " +
                                 std::to_string(XML_GetCurrentLineNumber(m_parser)) + ": " + why);
        }
        return std::move(m_feed);
    }

private:
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*>(self)->refuse("document type declarations are refused");
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** atts)
    {
        static_cast<Reader*>(self)->start(localName(name), atts);
    }

    static void onEnd(void* self, const XML_Char* name)
    {
        static_cast<Reader*>(self)->end(localName(name));
    }

    static void onText(void* self, const XML_Char* text, int length)
    {
        auto* r = static_cast<Reader*>(self);
        if (r->m_text.size() < kMaxText)
            r->m_text.append(text, std::min<std::size_t>(static_cast<std::size_t>(length),
                                                         kMaxText - r->m_text.size()));
    }

    void refuse(std::string why)
    {
        if (m_refusal.empty())
            m_refusal = std::move(why);
        XML_StopParser(m_parser, XML_FALSE);
    }

    // The area being read: the open <area>, else the one area of an entry that gives its
    // area's fields without one.
    static CapArea& area(CapInfo& cap)
    {
        if (cap.areas.empty())
            cap.areas.emplace_back();
        return cap.areas.back();
    }

    Info* info()
    {
        if (!m_record)
            return nullptr;
        return m_inInfo ? &m_record->infos.back() : &m_record->implicit;
    }

    void start(std::string_view name, const XML_Char** atts)
    {
        m_text.clear();
        if (++m_depth > kMaxDepth) {
            refuse("nested deeper than " + std::to_string(kMaxDepth));
            return;
        }
        if (!m_record && (name == "entry" || name == "item" || name == "alert")) {
            if (m_feed.messages.size() + m_feed.skipped >= kMaxMessages) {
                refuse("more than " + std::to_string(kMaxMessages) + " entries");
                return;
            }
            m_record = std::make_unique<Record>();
            m_record->depth = m_depth;
        } else if (m_record && name == "info") {
            m_record->infos.emplace_back();
            m_inInfo = true;
        } else if (m_record && name == "area") {
            info()->cap.areas.emplace_back();
        } else if (m_record && (name == "geocode" || name == "parameter")) {
            m_valueName.clear();
            m_value.clear();
        } else if (m_record && name == "link") {
            // Atom: <link href="..." type="application/cap+xml"/>; the CAP document is the best.
            std::string href, type;
            for (int i = 0; atts[i]; i += 2) {
                if (std::string_view(atts[i]) == "href")
                    href = atts[i + 1];
                else if (std::string_view(atts[i]) == "type")
                    type = atts[i + 1];
            }
            if (!href.empty() && (m_record->link.empty() || type == "application/cap+xml"))
                m_record->link = href;
        }
    }

    void end(std::string_view name)
    {
        const std::string text = trimmed(m_text);
        m_text.clear();
        const std::size_t depth = m_depth--;
        if (!m_record)
            return;
        if (depth == m_record->depth) {
            finish();
            return;
        }
        Info* in = info();
        CapInfo& cap = in->cap;
        Warning& w = cap.warning;
        if (name == "info") {
            m_inInfo = false;
        } else if (name == "identifier") {
            m_record->identifier = text;
        } else if (name == "sent") {
            m_record->sent = text;
        } else if (name == "status") {
            m_record->status = text;
        } else if (name == "msgType" || name == "message_type") {
            m_record->msgType = text;
        } else if (name == "references") {
            m_record->references = text;
        } else if (name == "title" && !m_inInfo) {
            m_record->title = text;
        } else if (name == "summary" && !m_inInfo) {
            m_record->summary = text;
        } else if (name == "link" && !text.empty() && m_record->link.empty()) {
            m_record->link = text; // RSS
        } else if (name == "language") {
            w.language = text;
        } else if (name == "event") {
            w.event = text;
        } else if (name == "severity") {
            w.severity = text;
        } else if (name == "headline") {
            w.headline = text;
        } else if (name == "description") {
            w.description = text;
        } else if (name == "instruction") {
            w.instruction = text;
        } else if (name == "senderName") {
            w.sender = text;
        } else if (name == "web") {
            w.url = text;
        } else if (name == "onset") {
            in->onset = text;
        } else if (name == "effective") {
            in->effective = text;
        } else if (name == "expires") {
            in->expires = text;
        } else if (name == "areaDesc") {
            w.area += (w.area.empty() ? "" : "; ") + text;
            area(cap).name = text;
        } else if (name == "polygon") {
            if (auto ring = parseCapPolygon(text))
                area(cap).polygons.push_back(std::move(*ring));
            else
                ++m_feed.badPolygons;
        } else if (name == "valueName") {
            m_valueName = text;
        } else if (name == "value") {
            m_value = text;
        } else if (name == "geocode") {
            if (!m_valueName.empty() && !m_value.empty())
                area(cap).geocodes.push_back(m_valueName + "=" + m_value);
        } else if (name == "awareness_level") {
            in->awareness = text; // a feed entry may give it as an element of its own
        } else if (name == "parameter") {
            if (m_valueName == "awareness_level")
                in->awareness = m_value;
        }
    }

    void finish()
    {
        std::unique_ptr<Record> r = std::move(m_record);
        m_inInfo = false;
        const bool actual = r->status.empty() || r->status == "Actual";
        if (r->identifier.empty() || !actual) {
            ++m_feed.skipped;
            return;
        }
        if (r->infos.empty())
            r->infos.push_back(std::move(r->implicit));
        CapMessage message;
        const auto sent = parseIsoInstant(r->sent);
        for (Info& in : r->infos) {
            CapInfo cap = std::move(in.cap);
            Warning& w = cap.warning;
            w.identifier = r->identifier;
            w.source = std::string(m_source);
            w.msgType = r->msgType.empty() ? "Alert" : r->msgType;
            w.references = parseReferences(r->references);
            w.sent = sent.value_or(kNoTime);
            if (w.headline.empty())
                w.headline = r->title;
            if (w.description.empty())
                w.description = r->summary;
            if (w.url.empty())
                w.url = r->link;
            const int awareness = in.awareness.empty() ? levelOfLeadingColour(r->title)
                                                       : levelFromAwareness(in.awareness);
            cap.awarenessGiven = awareness > 0;
            w.level = awareness > 0 ? awareness : levelFromSeverity(w.severity);
            const std::string& onset = !in.onset.empty() ? in.onset : in.effective;
            if (const auto t = parseIsoInstant(onset)) {
                w.onset = *t;
                w.onsetText = onset;
            } else if (sent) {
                w.onset = *sent;
                w.onsetText = r->sent;
            }
            // CAP has no end of the event: its expiry is when the warning no longer holds.
            if (const auto t = parseIsoInstant(in.expires)) {
                w.expires = w.ends = *t;
                w.endsText = in.expires;
            }
            message.infos.push_back(std::move(cap));
        }
        m_feed.messages.push_back(std::move(message));
    }

    std::string_view m_source;
    XML_Parser m_parser = nullptr;
    CapFeed m_feed;
    std::unique_ptr<Record> m_record;
    bool m_inInfo = false;
    std::size_t m_depth = 0;
    std::string m_text, m_valueName, m_value, m_refusal;
};

} // namespace

CapFeed readCapFeed(std::string_view xml, std::string_view source)
{
    if (xml.size() > static_cast<std::size_t>(INT32_MAX))
        throw CapFormatError("document too large");
    CapFeed feed = Reader(source).read(xml);
    // A feed serves every place of its country for minutes: its names are folded once.
    for (CapMessage& message : feed.messages)
        for (CapInfo& info : message.infos)
            for (CapArea& area : info.areas)
                area.foldedName = foldForSearch(area.name);
    return feed;
}

} // namespace nimbrel::service
