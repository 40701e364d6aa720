# Key paths, texts and the standard library's name comparisons need Unicode properties, grapheme
# clusters, normalisation and regular expressions.
find_package(ICU REQUIRED COMPONENTS uc i18n)
zyl_link(QuorbitZYLFoundation PRIVATE ICU::uc ICU::i18n)
