#pragma once
// Names for the benchmarks' people files, shaped like a real list: last names follow a Zipf law
// over about 2,300 names, so the commonest ("Müller") is held by about 12% of the people and a
// long tail by a few each; some are written beyond ASCII. The same identifier always gets the
// same names, so every run measures the same file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace bench {

class PeopleNames {
public:
    PeopleNames() {
        for (const char* name : kCommon) {
            add(name);
        }
        for (const char* head : kHeads) {
            for (const char* tail : kTails) {
                add(std::string(head) + tail);
            }
        }
        // Zipf with exponent 1: rank r is held in proportion to 1 / r.
        double sum = 0;
        for (std::size_t r = 1; r <= m_last.size(); ++r) {
            sum += 1.0 / static_cast<double>(r);
            m_cumulative.push_back(sum);
        }
        for (double& c : m_cumulative) {
            c /= sum;
        }
    }

    const std::string& Commonest() const { return m_last.front(); }
    std::size_t Distinct() const { return m_last.size(); }
    // The share of the people that holds the commonest name.
    double CommonestShare() const { return m_cumulative.front(); }

    const std::string& LastName(std::int64_t id) const {
        const double u = static_cast<double>(mix(static_cast<std::uint64_t>(id)) >> 11) * 0x1p-53;
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), u);
        const auto rank = std::min<std::size_t>(static_cast<std::size_t>(it - m_cumulative.begin()),
                                                m_last.size() - 1);
        return m_last[rank];
    }
    const char* FirstName(std::int64_t id) const {
        return kFirst[mix(static_cast<std::uint64_t>(id) ^ 0x9E3779B97F4A7C15ULL) % kFirst.size()];
    }
    const char* Gender(std::int64_t id) const {
        return (mix(static_cast<std::uint64_t>(id) + 7) & 1) != 0 ? "F" : "M";
    }

private:
    static std::uint64_t mix(std::uint64_t x) {
        x += 0x9E3779B97F4A7C15ULL;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }
    void add(const std::string& name) {
        if (m_seen.insert(name).second) {
            m_last.push_back(name);
        }
    }

    // The head of the distribution, commonest first.
    static constexpr std::array kCommon{
        "Müller", "Smith",       "García",  "Nowak",     "Johansson", "Rossi",      "Martin",
        "Yılmaz", "Nguyen",      "Schmidt", "Fernández", "Kowalski",  "Andersson",  "Dubois",
        "Öztürk", "Jensen",      "Novák",   "López",     "Lefèvre",   "Wiśniewski", "Bianchi",
        "Ørsted", "Łukasiewicz", "Álvarez", "Öberg",     "Straße",    "Strasse",    "Çelik",
        "Šimek",  "Ångström",    "Brown",   "Weber",     "Hansen",    "Dvořák",     "Şahin",
        "Moreau", "Romero",      "Wagner",  "Nielsen",   "Kozłowski"};
    // The tail: every head with every ending.
    static constexpr std::array kHeads{
        "Ab",  "Ber", "Cas", "Dah", "Ek",  "Fal", "Gar", "Hol", "Is", "Jan", "Kal", "Lin",
        "Mor", "Nor", "Ol",  "Pet", "Qui", "Ros", "Sal", "Tor", "Ul", "Val", "Wes", "Xan",
        "Yar", "Zel", "Ål",  "Øst", "Łu",  "Öz",  "Çak", "Šte", "Ék", "Ñu",  "Þor", "Ðal",
        "Ár",  "Gö",  "Kü",  "Sø",  "Wró", "Żu",  "Ay",  "Bo",  "Du", "Fi",  "Ha",  "Mi"};
    static constexpr std::array kTails{
        "berg", "son",   "sen", "ski",  "ová", "ez",  "ini", "ström", "gaard", "dóttir",
        "oğlu", "ić",    "ów",  "mann", "er",  "ard", "ot",  "elli",  "es",    "ala",
        "inen", "quist", "ez",  "ado",  "ek",  "ček", "ß",   "au",    "ius",   "ano",
        "uk",   "ov",    "is",  "and",  "ørn", "ey",  "ing", "wood",  "holm",  "ley",
        "ak",   "aï",    "ens", "ach",  "ar",  "ó",   "ul",  "eau"};
    static constexpr std::array kFirst{"Ada",   "Bruno", "Chiara", "Dmitri", "Elif",    "Farid",
                                       "Greta", "Hiro",  "Inès",   "Jonas",  "Kalani",  "Lena",
                                       "Mateo", "Noor",  "Ørjan",  "Paweł",  "Quentin", "Rúna",
                                       "Søren", "Tomás", "Ugo",    "Vesna",  "Wanda",   "Xiomara",
                                       "Yusuf", "Zofia", "Åsa",    "Łucja",  "Çağla",   "Şule"};

    std::vector<std::string> m_last;  // by rank, commonest first
    std::set<std::string> m_seen;
    std::vector<double> m_cumulative;
};

}  // namespace bench
