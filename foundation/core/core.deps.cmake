# Key paths and texts need Unicode properties, grapheme clusters and regular expressions.
find_package(ICU REQUIRED COMPONENTS uc i18n)
zyl_link(QuorbitZYLFoundation PRIVATE ICU::uc ICU::i18n)
