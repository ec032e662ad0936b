// CorrelationCSInfo: EPSG codes of the horizontal coordinate systems, State Plane zones
// and vertical datums the geo-referencing codecs know, and their user-visible descriptions.
#pragma once

#include "runtime/string_buffer.h"

// Static lookups over three constant tables. Every lookup takes the first matching row,
// so where a table holds a key twice the earlier row answers.
class CorrelationCSInfo {
public:
    // 0 means none or unknown in each enumeration.
    enum ReferenceDatum : int {
        NoDatum = 0,
        NAD27 = 1,
        NAD83 = 2,
        WGS72 = 3,
        WGS84 = 4,
        OldHawaiian = 5,
        PuertoRico = 6,
    };

    enum ReferenceSystem : int {
        NoSystem = 0,
        Geographic = 1,
        UTM = 2,
        StatePlane = 3,
    };

    // In queries 0 accepts either hemisphere.
    enum UTM_Hemisphere : int {
        NoHemisphere = 0,
        North = 1,
        South = 2,
    };

    enum VerticalDatum : int {
        NoVerticalDatum = 0,
        MeanSeaLevel = 1,  // EPSG 5100
        NGVD29 = 2,        // EPSG 5102
        NAVD88 = 3,        // EPSG 5103
        EGM96 = 4,         // EPSG 5773
    };

    // The system's own numbering of the State Plane zones, 1 to 138 (the zone table
    // pairs each with its USGS zone number).
    enum StatePlaneZone : int {
        NoStatePlaneZone = 0,
    };

    // Answers epsg != -1; not found: -1.
    static bool getHorizontalEPSG(ReferenceDatum datum, ReferenceSystem system, int zone, UTM_Hemisphere hemisphere,
                                  int& epsg);
    // Answers datum != 0, system != 0 and zone != -1; not found: 0, 0, -1.
    static bool getHorizontalEPSGInfo(int epsg, ReferenceDatum& datum, ReferenceSystem& system, int& zone);
    static bool getGeographicEPSG(ReferenceDatum datum, int& epsg);
    // The datum of the first row with the code, whatever its system.
    static bool getGeographicEPSGInfo(int epsg, ReferenceDatum& datum);
    static bool getUTM_EPSG(ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere, int& epsg);
    static bool getUTM_EPSGInfo(int epsg, ReferenceDatum& datum, int& zone, UTM_Hemisphere& hemisphere);
    static bool getStatePlaneEPSG(ReferenceDatum datum, StatePlaneZone zone, int& epsg);
    // Datum and zone are both 0 when the code is no State Plane code of the table.
    static bool getStatePlaneEPSGInfo(int epsg, ReferenceDatum& datum, StatePlaneZone& zone);
    static bool getStatePlaneEnumFromUSGSNum(int usgs, StatePlaneZone& zone);
    static bool getStatePlaneUSGSNumFromEnum(StatePlaneZone zone, int& usgs);
    static bool getVerticalEPSG(VerticalDatum datum, int& epsg);
    static bool getVerticalEPSGInfo(int epsg, VerticalDatum& datum);

    // Descriptions: the datum's text, a space and the system's text. When the datum's
    // text is empty, out is left as it was.
    static void getDescGeo(Imgo::StringBuffer& out, ReferenceDatum datum);
    static void getDescUnknown(Imgo::StringBuffer& out, ReferenceDatum datum);
    static void getDescStatePlane(Imgo::StringBuffer& out, ReferenceDatum datum, StatePlaneZone zone);
    static void getDescUTM_NS(Imgo::StringBuffer& out, ReferenceDatum datum, int zone, UTM_Hemisphere hemisphere);
    static void getDescZoneNum(Imgo::StringBuffer& out, ReferenceDatum datum, ReferenceSystem system, int zone);

protected:
    struct HorizontalEPSGMap {
        int epsg;
        ReferenceDatum datum;
        ReferenceSystem system;
        int zone;  // UTM zone, USGS State Plane number, or 0 for geographic rows
        UTM_Hemisphere hemisphere;
    };

    struct StatePlaneZoneMap {
        int usgs;
        StatePlaneZone zone;
    };

    struct VerticalEPSGMap {
        int epsg;
        VerticalDatum datum;
    };

    // The tables end with a sentinel row (code -1), counted in rows.
    static const HorizontalEPSGMap* getHorizontalEPSGMap(int& rows);
    static const StatePlaneZoneMap* getStatePlaneZoneMap(int& rows);
    static const VerticalEPSGMap* getVerticalEPSGMap(int& rows);

    static unsigned int datumResIDLookup(ReferenceDatum datum);
    static unsigned int statePlaneResIDLookup(StatePlaneZone zone);
    // a and b formatted with "%1!s! %2!s!".
    static void joinStrings(const Imgo::StringBuffer& a, const Imgo::StringBuffer& b, Imgo::StringBuffer& out);
};
