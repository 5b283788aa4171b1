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
  campaign.bar->SetActive(false);  // the shops and the inventory show it
  tournament.bar->SetActive(false);
  ShopUI& shop = ShopUI::Build(scene, &campaign);
  InventoryUI& inventory = InventoryUI::Build(scene, &campaign, &shop);
  // The mode selection's "Inventory" button opens the inventory through the main menu.
  (void)inventory;
  if (kelvra::Node* button = scene.Find("**/ModeSelection/Main/Shop"))
    button->GetComponent<kelvra::Button>()->onClick.ConnectForever(
        [&shop] { shop.Show(true, nullptr, SkillCategory::InGame, BoostType::None); });
}

void BuildLevelShops(kelvra::Node& scene, GameType type) {
  ResourcesUI& bar = ResourcesUI::Build(scene, type, type == GameType::Campaign ? "CampaignResources"
                                                                                 : "TournamentResources");
  // Below the map's title bar, which keeps its settings button in the top corner.
  kelvra::Layout::Place(*bar.bar, {0, 150, 720, 120});
  ShopUI& shop = ShopUI::Build(scene, &bar);
  InventoryUI::Build(scene, &bar, &shop);
  BoostShop::Build(scene.Find("CanvasGlobal") ? *scene.Find("CanvasGlobal") : scene);
  BoostRow& row = BoostRow::Build(scene);
  row.mapBar = &bar;
}

}  // namespace KelvraMatch
