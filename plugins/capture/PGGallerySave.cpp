// save: a page path, a system path or a remote image into the user's photo library.
#include "plugins/capture/PGGallery.h"

void PGGallery::save(PGMethod*) { }

void PGGallery::parsePHAuthorizationStatusAOperation(PHAuthorizationStatus, PGMethod*) { }

void PGGallery::saveImageByCommand(PGMethod*) { }

void PGGallery::saveImageToPhotosAlbum(NSURL*, NSString*, NSString*) { }

bool PGGallery::isValidUrl(const NSString*)
{
    return false;
}

void PGGallery::imageLoaded(rt::Id, rt::Id) { }

void PGGallery::saveImageResult(NSString*, NSString*, NSError*) { }
