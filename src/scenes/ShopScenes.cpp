#include "scenes/ShopScenes.h"

#include "common/Theme.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "ui/BoostIcon.h"
#include "ui/BoostShop.h"
#include "ui/InventoryUI.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopUI.h"

namespace KelvraMatch {

void BuildMenuShops(kelvra::Node& scene) {
  ResourcesUI& campaign = ResourcesUI::Build(scene, GameType::Campaign, "CampaignResources");
  ResourcesUI& tournament = ResourcesUI::Build(scene, GameType::Tournament, "TournamentResources");
  campaign.Show(false, true, true);  // the shops and the inventory show it
  // The tournament browser shows the tournament bar under the title, over the row of pieces.
  kelvra::Layout::Place(tournament.node().Get("Bar"), {0, 184, 720, 120});
  tournament.Show(false, true, true);
  ShopUI& shop = ShopUI::Build(scene, &campaign);
  // The mode selection's "Inventory" button opens the inventory through the main menu.
  InventoryUI::Build(scene, &campaign, &shop);
  if (kelvra::Node* button = scene.Find("**/ModeSelection/Main/Shop"))
    button->GetComponent<kelvra::Button>()->onClick.ConnectForever(
        [&shop] { shop.Show(true, nullptr, SkillCategory::InGame, BoostType::None); });
}

void BuildLevelShops(kelvra::Node& scene, GameType type) {
  ResourcesUI& bar = ResourcesUI::Build(scene, type, type == GameType::Campaign ? "CampaignResources"
                                                                                 : "TournamentResources");
  // Below the map's title bar, which keeps its settings button in the top corner.
  kelvra::Layout::Place(bar.node().Get("Bar"), {0, 150, 720, 120});
  ShopUI& shop = ShopUI::Build(scene, &bar);
  InventoryUI::Build(scene, &bar, &shop);
  BoostShop::Build(scene.Find("CanvasGlobal") ? *scene.Find("CanvasGlobal") : scene);
  BoostRow& row = BoostRow::Build(scene);
  row.mapBar = &bar;
}

}  // namespace KelvraMatch
