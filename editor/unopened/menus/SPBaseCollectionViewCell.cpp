#include "editor/unopened/menus/SPBaseCollectionViewCell.h"

RT_IMPLEMENT(SPBaseCollectionViewCell)
{
    cls.classMethod<&SPBaseCollectionViewCell::identifier>("identifier");
}
